// Reads arbitrary bytes as a trace setup file. It must never crash or hang: the text is either
// refused with a TraceSetupError, or gives a setup whose JSON reads back to the same setup.
#include "watch/TraceSetup.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray json(reinterpret_cast<const char *>(data), static_cast<int>(size));
    try {
        const TraceSetup setup = TraceSetup::from_json(json);
        if (!(TraceSetup::from_json(setup.to_json()) == setup))
            std::abort();
    } catch (const TraceSetupError &) {
    }
    return 0;
}
