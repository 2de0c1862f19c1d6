#include "connections/Announcement.h"


namespace Announcement {

HostNames host_names(const QString &server)
{
    HostNames names;
    names.full = server.endsWith(QLatin1Char('.')) ? server.chopped(1) : server;
    names.short_ = names.full.section(QLatin1Char('.'), 0, 0);
    return names;
}

QString row_label(const std::optional<OrvoSettings> &record, const QString &short_host, const QString &instance,
                  const QString &over_ssh)
{
    if (!record)
        return short_host.isEmpty() ? instance : short_host;
    QString label = record->folder.isEmpty() ? record->name : record->folder + QLatin1Char('/') + record->name;
    if (record->ssh_use_tunnel)
        label += over_ssh;
    return label + QStringLiteral(" (%1)").arg(short_host);
}

OrvoSettings new_record(const QString &short_host, const QString &ip, int port, bool ssh_tunnel)
{
    OrvoSettings record;
    record.folder = QString::fromLatin1(DISCOVERED_FOLDER);
    // A record without a name could not be loaded again.
    record.name = short_host.isEmpty() ? ip : short_host;
    record.address = ip;
    // The editor and the store know ports 1 to 65535 only; anything else is the default.
    if (port >= 1 && port <= 65535)
        record.port = port;
    record.ssh_use_tunnel = ssh_tunnel;
    return record;
}

}  // namespace Announcement
