// The IPv4 address under which the service sees this program, for warning the user before a
// change of the service's access list locks this program out.
#pragma once

#include <QString>

class OrvoSettings;

namespace ClientAddress {

// Empty when the service is reached through a Unix socket (no address applies) or the address
// cannot be told. Through an SSH tunnel the service sees the controller's own loopback address.
QString of(const OrvoSettings &record);

}  // namespace ClientAddress
