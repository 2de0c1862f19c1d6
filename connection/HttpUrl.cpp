#include "connection/HttpUrl.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace {

bool plain_dns_name(const QString &host)
{
    static const QRegularExpression plain(QStringLiteral(
        "^(?=.{1,253}$)[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    return plain.match(host).hasMatch();
}

bool ipv6_address(const QString &host)
{
    // Qt's address parser, not QUrl's host parser: the latter mishandles some hostile texts
    // (it reads freed memory), so it only ever sees text that passed one of these checks.
    QHostAddress address;
    return host.contains(QLatin1Char(':')) && host.size() <= 64 && address.setAddress(host)
           && address.protocol() == QAbstractSocket::IPv6Protocol;
}

}  // namespace

QUrl http_url(const QString &host, int port, const QString &path)
{
    if (!plain_dns_name(host) && !ipv6_address(host))
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host, QUrl::StrictMode);
    if (port != -1)
        url.setPort(port);
    url.setPath(path);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    return url;
}
