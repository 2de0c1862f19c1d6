/*
 * Derives the address the service sees for this program: none for a Unix socket, loopback through
 * an SSH tunnel, and otherwise the local address if it is IPv4 or IPv4 mapped to IPv6.
 */
#include "admin/ClientAddress.h"

#include "connection/OrvoSettings.h"

#include <QHostAddress>

namespace ClientAddress {

QString of(const OrvoSettings &record, const QString &local_address)
{
    if (record.is_unix_socket())
        return {};
    if (record.ssh_use_tunnel)
        return QStringLiteral("127.0.0.1");
    const QHostAddress address(local_address);
    bool mapped = false;
    const quint32 ipv4 = address.toIPv4Address(&mapped);  // also an IPv4 address mapped to IPv6
    return mapped ? QHostAddress(ipv4).toString() : QString();
}

}  // namespace ClientAddress
