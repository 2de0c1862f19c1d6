// What the discovery dialog makes of one announcement: host names, row labels and the new saved
// connection. Announcements come from the network: any text.
#pragma once

#include "connection/OrvoSettings.h"

#include <QString>

#include <optional>

namespace Announcement {

inline constexpr char DISCOVERED_FOLDER[] = "Automatically discovered";

struct HostNames {
    QString full;   // the server name without its trailing point
    QString short_; // the full name up to its first point
};
HostNames host_names(const QString &server);

// "Hall/plc1 over SSH (orvo)" for a saved record, the short host name without one; the instance
// name when the announcement names no host. `over_ssh` is the translated " over SSH".
QString row_label(const std::optional<OrvoSettings> &record, const QString &short_host, const QString &instance,
                  const QString &over_ssh);

// A new record for the announced controller in the folder "Automatically discovered".
OrvoSettings new_record(const QString &short_host, const QString &ip, int port, bool ssh_tunnel);

}  // namespace Announcement
