// Versions of the history side by side, without widgets: a kept program unpacked under the
// archive rules, compared with another version or with a folder on this computer the way an
// upload of that folder would see it.
#pragma once

#include "transfer/DownloadedProgram.h"
#include "transfer/VersionHistory.h"

namespace VersionCompare {

// Unpacks the version's archive into `target` (made when missing).
DownloadedProgram::Result unpack(const VersionHistory::Version &version, const QString &target,
                                 const ArchiveExtract::Progress &progress = {});

// The files a folder upload would send from `folder`: the upload root rule applied.
TreeCompare::Tree program_of_folder(const QString &folder);

struct Result {
    bool ok = false;
    bool cancelled = false;
    QString error;
    QStringList skipped;  // entries of a kept archive left out while unpacking
    TreeCompare::Tree before;
    TreeCompare::Tree after;
    // Every file of either side: only in `before` is Removed, only in `after` Added.
    TreeCompare::Result files;
};

// `before` and `after` unpacked below `work` (an existing, empty folder) and compared.
Result versions(const VersionHistory::Version &before, const VersionHistory::Version &after, const QString &work,
                const ArchiveExtract::Progress &progress = {});

// The version beside a local folder, as if the folder were uploaded in its place.
Result version_and_folder(const VersionHistory::Version &version, const QString &folder, const QString &work,
                          const ArchiveExtract::Progress &progress = {});

}  // namespace VersionCompare
