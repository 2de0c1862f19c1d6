// Decodes arbitrary bytes as log text arriving in pieces: cut anywhere, the pieces must read
// exactly as the whole text would, and never crash.
#include "admin/Utf8Pieces.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses the piece size (1 to 16 bytes).
    const int piece = data[0] % 16 + 1;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), static_cast<int>(size - 1));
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
    return 0;
}
