// Reads arbitrary bytes as a controller's answer to the overview's status call (a multicall of
// version, access level and exit code): it must fill the status or throw a RemoteError, never
// crash, hang or read out of bounds; and what it accepted must be what the status shows.
#include "connection/RemoteError.h"
#include "fleet/FleetPoller.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray answer(reinterpret_cast<const char *>(data), static_cast<int>(size));
    ControllerStatus status;
    try {
        FleetPoller::read_status_answer(answer, status);
    } catch (const RemoteError &) {
        if (status.exit_code || status.access_level != -1 || !status.version.isEmpty())
            std::abort();  // a refused answer leaves nothing half-read behind
        return 0;
    }
    if (!status.exit_code)
        std::abort();
    (void)status.state_text();
    (void)status.state_key();
    return 0;
}
