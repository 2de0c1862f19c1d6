#include "transfer/HistorySettings.h"

#include "connection/SettingsStore.h"

#include <algorithm>

namespace HistorySettings {

namespace {
// A version at least; the size bound in whole megabytes up to a terabyte.
constexpr int MAX_VERSIONS_LIMIT = 10000;
constexpr int MAX_MB_LIMIT = 1000 * 1000;
}  // namespace

QString connection_key(const OrvoSettings &record)
{
    // A connection that is not saved has no id: it is known by where it leads. Hex keeps any
    // address safe as a settings key and a folder name.
    const QString id = record.internal_id.isEmpty() ? QStringLiteral("%1:%2").arg(record.address).arg(record.port)
                                                    : record.internal_id;
    return QString::fromLatin1(id.toUtf8().toHex());
}

QString skip_key(const OrvoSettings &record) { return QStringLiteral("upload_confirm/skip_%1").arg(connection_key(record)); }

bool confirmation_shown(const OrvoSettings &record) { return !settings().value(skip_key(record), false).toBool(); }

void set_confirmation_shown(const OrvoSettings &record, bool shown)
{
    if (shown)
        settings().remove(skip_key(record));
    else
        settings().setValue(skip_key(record), true);
}

QString history_folder(const OrvoSettings &record) { return VersionHistory::folder_for(connection_key(record)); }

int max_versions()
{
    return std::clamp(settings().value(KEY_MAX_VERSIONS, DEFAULT_MAX_VERSIONS).toInt(), 1, MAX_VERSIONS_LIMIT);
}

int max_mb() { return std::clamp(settings().value(KEY_MAX_MB, DEFAULT_MAX_MB).toInt(), 1, MAX_MB_LIMIT); }

VersionHistory::Limits limits() { return {max_versions(), qint64(max_mb()) * 1000 * 1000}; }

void set_bounds(int versions, int mb)
{
    settings().setValue(KEY_MAX_VERSIONS, std::clamp(versions, 1, MAX_VERSIONS_LIMIT));
    settings().setValue(KEY_MAX_MB, std::clamp(mb, 1, MAX_MB_LIMIT));
}

}  // namespace HistorySettings
