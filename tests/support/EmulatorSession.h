// What most window tests start from: the controller emulator running and a connection manager
// installed as the program's manager, connected to it over TCP unless asked otherwise.
#pragma once

#include <memory>

class ConnectionManager;
class Emulator;

namespace EmulatorSession {

// Starts the emulator and installs a new manager (connected when `connect`); false when the
// emulator does not start or the connection fails.
[[nodiscard]] bool open(std::unique_ptr<Emulator> &emulator, std::unique_ptr<ConnectionManager> &manager,
                        bool connect = true);
// Disconnects, uninstalls the manager and stops the emulator; nothing for what is not there.
void close(std::unique_ptr<Emulator> &emulator, std::unique_ptr<ConnectionManager> &manager);

}  // namespace EmulatorSession
