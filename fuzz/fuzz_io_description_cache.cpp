// Reads arbitrary bytes as a file of the IO-description cache: a description or a clear refusal,
// never a crash; what is read must be written back to a file that reads the same.
#include "iodata/IoDescriptionCache.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    CachedDescription entry;
    try {
        entry = IoDescriptionCache::decode(bytes);
    } catch (const DescriptionError &) {
        return 0;
    }
    const CachedDescription again = IoDescriptionCache::decode(IoDescriptionCache::encode(entry));
    if (again.connection_id != entry.connection_id || again.base_topic != entry.base_topic
        || again.inputs_pickle != entry.inputs_pickle || again.outputs_pickle != entry.outputs_pickle)
        std::abort();
    bool output = false;
    (void)entry.find(QStringLiteral("O_1"), &output);
    return 0;
}
