// Single files travel gzip-compressed in both directions.
#pragma once

#include <QByteArray>

#include <memory>
#include <optional>

namespace Gzip {

// Level 1: program files are mostly text, which compresses well even at the fastest level,
// and big files should not wait on it.
constexpr int DEFAULT_LEVEL = 1;

// The whole content in one gzip member.
QByteArray compress(const QByteArray &data, int level = DEFAULT_LEVEL);

// One gzip member written piece by piece, so that a big file never has to be in memory whole
// beside its compressed copy.
class Deflater {
public:
    // `expected_input` sizes the output buffer once (pages never written stay unused).
    explicit Deflater(qint64 expected_input = 0, int level = DEFAULT_LEVEL);
    ~Deflater();
    Deflater(const Deflater &) = delete;
    Deflater &operator=(const Deflater &) = delete;

    void append(const char *data, qint64 size);
    // Ends the member and hands over the compressed bytes; the deflater is spent afterwards.
    QByteArray finish();

    struct Stream;

private:
    void run(int flush);

    std::unique_ptr<Stream> z_;
    QByteArray out_;
};

// The content of every gzip member in `data`; nothing when it is no valid gzip or when it
// would unpack to more than `limit` bytes (then `over_limit` is set, when given).
std::optional<QByteArray> decompress(const QByteArray &data, qint64 limit, bool *over_limit = nullptr);

}  // namespace Gzip
