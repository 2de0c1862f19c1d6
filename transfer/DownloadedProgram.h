// The controller's program as the service sent it (`plcdownload`), unpacked into a folder of
// its own under the same rules as any archive from outside: nothing lands outside the folder,
// links and special files stay out, sizes are bounded before the disk is spent.
#pragma once

#include "transfer/ArchiveExtract.h"
#include "transfer/TreeCompare.h"

#include <QByteArray>
#include <QString>

namespace DownloadedProgram {

// Names inside the version's folder.
inline const QString ARCHIVE_NAME = QStringLiteral("program.zip");
inline const QString FILES_FOLDER = QStringLiteral("files");

struct Result {
    bool ok = false;
    bool cancelled = false;
    QString error;
    QStringList skipped;    // entries left out, as ArchiveExtract names them
    TreeCompare::Tree tree;  // the unpacked files
};

// Keeps `archive` (a ZIP) as ARCHIVE_NAME in the existing folder `folder` and unpacks it into
// FILES_FOLDER beside it. On failure the folder may hold part of the files; the caller drops it.
Result unpack(const QByteArray &archive, const QString &folder, const ArchiveExtract::Limits &limits = {},
              const ArchiveExtract::Progress &progress = {});

// Unpacks the ZIP archive `archive` into the folder `files` (made when missing).
Result unpack_file(const QString &archive, const QString &files, const ArchiveExtract::Limits &limits = {},
                   const ArchiveExtract::Progress &progress = {});

// The same for an archive already kept there (a version of the history).
Result unpack_kept(const QString &folder, const ArchiveExtract::Limits &limits = {},
                   const ArchiveExtract::Progress &progress = {});

}  // namespace DownloadedProgram
