// Reads arbitrary bytes as an IO row dropped on the trend window. It must never crash; what it
// accepts must be exactly what a drag of that row would carry.
#include "watch/TrendDrag.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const auto io = TrendDrag::decode(bytes);
    if (io && TrendDrag::encode(io->first, io->second) != bytes)
        std::abort();
    return 0;
}
