// The IPv4 address under which the service sees this program, for warning the user before a
// change of the service's access list locks this program out.
#pragma once

#include <QString>

class OrvoSettings;

namespace ClientAddress {

// `local_address` is this side's address of the live connection (ConnectionManager). Empty
// when the service is reached through a Unix socket (no address applies) or the address is
// no IPv4 address. Through an SSH tunnel the service sees the controller's own loopback
// address. Looks nothing up, so it never waits for the network.
QString of(const OrvoSettings &record, const QString &local_address);

}  // namespace ClientAddress
