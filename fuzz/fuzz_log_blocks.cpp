// Log text arriving in pieces, from arbitrary bytes:
// - decoded as UTF-8 piece by piece, it must read exactly as the whole text would;
// - read block by block behind a growing log, it must arrive whole and once, whatever bytes
//   0x16 and 0x19 (the service's one-byte signals) it holds and wherever they stand.
// Neither may crash.
#include "admin/LogCursor.h"
#include "admin/Utf8Pieces.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void decode_in_pieces(int piece, const QByteArray &bytes)
{
    Utf8Pieces decoder;
    QString joined;
    for (int at = 0; at < bytes.size(); at += piece)
        joined += decoder.decode(bytes.mid(at, piece));
    if (decoder.pending() > 3)
        std::abort();
    // What is still held back reads as the end of the whole text.
    const QByteArray rest = bytes.right(decoder.pending());
    joined += QString::fromUtf8(rest.constData(), static_cast<int>(rest.size()));
    if (joined != QString::fromUtf8(bytes.constData(), static_cast<int>(bytes.size())))
        std::abort();
}

// The log grows by `piece` bytes between the reader's cycles; the service never signals.
void read_growing_log(int piece, int block, const QByteArray &log)
{
    LogCursor cursor(block);
    QByteArray read;
    for (int grown = 0; grown < log.size();) {
        grown = std::min<int>(log.size(), grown + piece);
        const QByteArray served = log.left(grown);
        for (int calls = 0;; ++calls) {
            if (calls > served.size() + 2)
                std::abort();  // a cycle that does not end
            const LogCursor::Request request = cursor.next_request();
            if (request.start < 0 || request.start > served.size() || request.size != block)
                std::abort();
            // A log of one signal byte, read at 0, cannot be told from the signal itself.
            const bool ambiguous = cursor.position() == 0 && served.size() == 1;
            const LogCursor::Outcome outcome = cursor.take(served.mid(request.start, request.size));
            if ((outcome == LogCursor::Outcome::CannotAccess || outcome == LogCursor::Outcome::NewFile) && !ambiguous)
                std::abort();  // log text taken for a signal
            if (outcome == LogCursor::Outcome::Text)
                read += cursor.text();
            if (cursor.at_end())
                break;
        }
    }
    if (read != log || cursor.position() != log.size())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte chooses the piece size (1 to 16 bytes), the second the block (3 to 34).
    const int piece = data[0] % 16 + 1;
    const int block = data[1] % 32 + 3;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 2), static_cast<int>(size - 2));
    decode_in_pieces(piece, bytes);
    read_growing_log(piece, block, bytes);
    return 0;
}
