// Turns arbitrary bytes into a DNS-SD announcement (instance name, server, address and port, as
// the browser reports them) and runs everything the discovery dialog makes of one: host names,
// row label, the new saved connection and the web page address. Nothing may crash, a saved
// connection must load again, and a web page address must never carry more than a host.
#include "connection/HttpUrl.h"
#include "connections/Announcement.h"

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> fields = QByteArray(reinterpret_cast<const char *>(data), int(size)).split('\n');
    auto field = [&](int i) { return i < fields.size() ? QString::fromUtf8(fields[i]) : QString(); };
    const QString name = field(0), server = field(1), ip = field(2);
    const int port = field(3).toInt();

    const Announcement::HostNames hosts = Announcement::host_names(server);
    if (hosts.short_.contains(QLatin1Char('.')) || hosts.full.size() > server.size())
        std::abort();
    OrvoSettings saved;
    saved.name = field(4);
    saved.folder = field(5);
    for (const std::optional<OrvoSettings> &record : {std::optional<OrvoSettings>(), std::optional<OrvoSettings>(saved)})
        (void)Announcement::row_label(record, hosts.short_, name, QStringLiteral(" over SSH"));

    // The dialog never makes a connection from an announcement without an address.
    if (!ip.isEmpty()) {
        const OrvoSettings record = Announcement::new_record(hosts.short_, ip, port, port & 1);
        if (!record.validation_error().isEmpty() || record.port < 1 || record.port > 65535)
            std::abort();
    }
    for (const QString &host : {hosts.full, ip}) {
        const QUrl url = http_url(host);
        if (url.isEmpty())
            continue;
        if (url.scheme() != QLatin1String("http") || url.path() != QLatin1String("/") || url.host().isEmpty()
            || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty() || url.port() != -1)
            std::abort();
    }
    return 0;
}
