#include "admin/ClientAddress.h"

#include "connection/OrvoSettings.h"

#include <QHostInfo>
#include <QUdpSocket>

namespace ClientAddress {

QString of(const OrvoSettings &record)
{
    if (record.is_unix_socket())
        return {};
    if (record.ssh_use_tunnel)
        return QStringLiteral("127.0.0.1");
    QHostAddress target(record.address);
    if (target.isNull()) {
        const QHostInfo info = QHostInfo::fromName(record.address);
        for (const QHostAddress &address : info.addresses()) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                target = address;
                break;
            }
        }
    }
    if (target.protocol() != QAbstractSocket::IPv4Protocol)
        return {};
    // A connected datagram socket tells which local address the route to the controller uses;
    // nothing is sent.
    QUdpSocket socket;
    socket.connectToHost(target, static_cast<quint16>(record.port));
    if (!socket.waitForConnected(1000))
        return {};
    const QHostAddress local = socket.localAddress();
    return local.protocol() == QAbstractSocket::IPv4Protocol ? local.toString() : QString();
}

}  // namespace ClientAddress
