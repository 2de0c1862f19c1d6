// Reads arbitrary bytes as a watch list file. It must never crash or hang: the text is either
// refused with a WatchListError, or gives a list whose JSON reads back to the same list.
#include "watch/WatchList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray json(reinterpret_cast<const char *>(data), static_cast<int>(size));
    try {
        const WatchList list = WatchList::from_json(json);
        if (!(WatchList::from_json(list.to_json()) == list))
            std::abort();
    } catch (const WatchListError &) {
    }
    return 0;
}
