/*
 * Builds and tears down the emulator and connection manager that window tests share. Both are held
 * in the caller's unique_ptrs, so close() also cleans up after an open() that failed halfway.
 */
#include "support/EmulatorSession.h"

#include "connection/ConnectionManager.h"
#include "support/Emulator.h"

namespace EmulatorSession {

bool open(std::unique_ptr<Emulator> &emulator, std::unique_ptr<ConnectionManager> &manager, bool connect)
{
    emulator = std::make_unique<Emulator>();
    if (!emulator->start())
        return false;
    manager = std::make_unique<ConnectionManager>();
    // Installed before connecting; close() uninstalls it before resetting, so the installed
    // pointer never outlives the manager.
    set_cm(manager.get());
    // With connect false the result is true as soon as the manager exists.
    return !connect || manager->kelmond_connect(emulator->tcp_record());
}

void close(std::unique_ptr<Emulator> &emulator, std::unique_ptr<ConnectionManager> &manager)
{
    // open() can fail before a manager exists; then only the emulator is reset.
    if (manager) {
        manager->kelmond_disconnect();
        set_cm(nullptr);
        manager.reset();
    }
    emulator.reset();
}

}  // namespace EmulatorSession
