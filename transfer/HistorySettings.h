// What the user chose about the safety net before uploads, per connection and for all: whether
// the comparison is shown, where the replaced programs are kept and how many of them.
#pragma once

#include "connection/OrvoSettings.h"
#include "transfer/VersionHistory.h"

namespace HistorySettings {

inline const QString KEY_MAX_VERSIONS = QStringLiteral("history/max_versions");
inline const QString KEY_MAX_MB = QStringLiteral("history/max_mb");
constexpr int DEFAULT_MAX_VERSIONS = 20;
constexpr int DEFAULT_MAX_MB = 500;

// Names the connection in settings keys and folder names.
QString connection_key(const OrvoSettings &record);

// Settings key of the per-connection choice not to be shown the changes before an upload.
QString skip_key(const OrvoSettings &record);
bool confirmation_shown(const OrvoSettings &record);
void set_confirmation_shown(const OrvoSettings &record, bool shown);

// Where the programs replaced on this connection are kept.
QString history_folder(const OrvoSettings &record);

// The bounds of every connection's history, as set (values out of range are brought into it).
VersionHistory::Limits limits();
int max_versions();
int max_mb();
void set_bounds(int max_versions, int max_mb);

}  // namespace HistorySettings
