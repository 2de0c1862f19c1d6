// Checks on file names that come from outside: archive entries and the service's file list.
#pragma once

#include <QString>
#include <QStringList>

namespace TransferNames {

// True for a name that stays below the folder it is joined to: relative (no leading "/" or "\",
// no drive letter), no ".." component, no NUL, and naming more than the folder itself ("."). Both "/" and "\" count as
// separators, since a name may be written to a Windows disk.
bool is_safe_relative_name(const QString &name);

// The local path for a remote name below `root`, with "/" separators; empty when the name
// is not safe.
QString local_target(const QString &root, const QString &remote_name);

// The service's file list made fit for showing: sorted as text, each name once.
QStringList sorted_unique(QStringList names);

}  // namespace TransferNames
