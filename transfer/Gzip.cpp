#include "transfer/Gzip.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

namespace Gzip {
namespace {

// windowBits 15 plus 16: gzip framing instead of a raw zlib stream.
constexpr int GZIP_WINDOW_BITS = 31;
constexpr qsizetype CHUNK = 256 * 1024;
constexpr qsizetype MIN_ROOM = 64;

}  // namespace

struct Deflater::Stream {
    z_stream z{};
    int level = 0;

    explicit Stream(int level_) : level(level_)
    {
        if (deflateInit2(&z, level, Z_DEFLATED, GZIP_WINDOW_BITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::bad_alloc();
    }
    ~Stream() { deflateEnd(&z); }
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;
};

namespace {

// A deflate state holds a few hundred KB that malloc maps and unmaps for every new one: a
// program of many small files would spend more time on that than on compressing them. Each
// thread keeps its last state and resets it for the next file.
thread_local std::unique_ptr<Deflater::Stream> spare_stream;

}  // namespace

Deflater::Deflater(qint64 expected_input, int level)
{
    if (spare_stream && spare_stream->level == level && deflateReset(&spare_stream->z) == Z_OK)
        z_ = std::move(spare_stream);
    else
        z_ = std::make_unique<Stream>(level);
    // Incompressible data grows by a few bytes per block: sized by the bound, the buffer never
    // has to move (and copy) while it fills.
    const uLong bound = deflateBound(&z_->z, static_cast<uLong>(std::max<qint64>(expected_input, 0)));
    out_.reserve(static_cast<qsizetype>(std::min<uLong>(bound, std::numeric_limits<int>::max() - 64)));
}

Deflater::~Deflater() = default;

void Deflater::run(int flush)
{
    while (true) {
        // Grown only when full: a buffer sized by the bound is then never moved.
        if (out_.capacity() - out_.size() < MIN_ROOM)
            out_.reserve(out_.size() + std::max<qsizetype>(CHUNK, out_.size() / 2));
        const qsizetype done = out_.size();
        const qsizetype room = out_.capacity() - done;
        out_.resize(out_.capacity());
        z_->z.next_out = reinterpret_cast<Bytef *>(out_.data() + done);
        z_->z.avail_out = static_cast<uInt>(room);
        const int rc = deflate(&z_->z, flush);
        out_.resize(done + room - static_cast<qsizetype>(z_->z.avail_out));
        if (rc == Z_STREAM_END)
            return;
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            throw std::runtime_error("deflate failed");
        if (flush == Z_NO_FLUSH && z_->z.avail_in == 0)
            return;
    }
}

void Deflater::append(const char *data, qint64 size)
{
    while (size > 0) {
        const uInt piece = static_cast<uInt>(std::min<qint64>(size, CHUNK));
        z_->z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        z_->z.avail_in = piece;
        run(Z_NO_FLUSH);
        data += piece;
        size -= piece;
    }
}

QByteArray Deflater::finish()
{
    z_->z.next_in = nullptr;
    z_->z.avail_in = 0;
    run(Z_FINISH);
    spare_stream = std::move(z_);
    return std::move(out_);
}

QByteArray compress(const QByteArray &data, int level)
{
    Deflater deflater(data.size(), level);
    deflater.append(data.constData(), data.size());
    return deflater.finish();
}

std::optional<QByteArray> decompress(const QByteArray &data, qint64 limit, bool *over_limit)
{
    if (over_limit)
        *over_limit = false;
    z_stream z{};
    if (inflateInit2(&z, GZIP_WINDOW_BITS) != Z_OK)
        return std::nullopt;
    QByteArray out;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = static_cast<uInt>(data.size());
    int rc = Z_OK;
    while (true) {
        const qsizetype done = out.size();
        out.resize(done + CHUNK);
        z.next_out = reinterpret_cast<Bytef *>(out.data() + done);
        z.avail_out = static_cast<uInt>(CHUNK);
        rc = inflate(&z, Z_NO_FLUSH);
        out.resize(done + CHUNK - static_cast<qsizetype>(z.avail_out));
        if (out.size() > limit) {
            if (over_limit)
                *over_limit = true;
            rc = Z_MEM_ERROR;
            break;
        }
        if (rc == Z_STREAM_END) {
            // Concatenated members (as gzip itself writes them) follow on.
            if (z.avail_in == 0)
                break;
            rc = inflateReset(&z);
            if (rc != Z_OK)
                break;
            continue;
        }
        if (rc != Z_OK || (z.avail_in == 0 && z.avail_out != 0))
            break;
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END)
        return std::nullopt;
    return out;
}

}  // namespace Gzip
