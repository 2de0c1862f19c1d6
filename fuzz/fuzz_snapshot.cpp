// Reads arbitrary bytes as a snapshot file. It must never crash or hang: the text is either
// refused with a SnapshotError, or gives a snapshot whose JSON reads back to the same values.
#include "watch/IoSnapshot.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray json(reinterpret_cast<const char *>(data), static_cast<int>(size));
    try {
        const IoSnapshot snapshot = IoSnapshot::from_json(json);
        const IoSnapshot again = IoSnapshot::from_json(snapshot.to_json());
        if (!IoSnapshot::diff(snapshot, again).isEmpty())
            std::abort();
        for (const SnapshotIo &io : snapshot.ios())
            (void)IoSnapshot::value_text(io.value);
    } catch (const SnapshotError &) {
    }
    return 0;
}
