#include "transfer/Gzip.h"

#include <zlib.h>

namespace Gzip {
namespace {

// windowBits 15 plus 16: gzip framing instead of a raw zlib stream.
constexpr int GZIP_WINDOW_BITS = 31;
constexpr qsizetype CHUNK = 256 * 1024;

}  // namespace

QByteArray compress(const QByteArray &data, int level)
{
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, GZIP_WINDOW_BITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out;
    out.resize(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(data.size()))));
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(static_cast<qsizetype>(z.total_out));
    deflateEnd(&z);
    return rc == Z_STREAM_END ? out : QByteArray();
}

std::optional<QByteArray> decompress(const QByteArray &data, qint64 limit)
{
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
