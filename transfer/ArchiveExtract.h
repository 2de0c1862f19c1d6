// Unpacking program archives (ZIP, and TAR in any compression the reader knows) into a folder,
// without ever writing outside it.
#pragma once

#include <QString>
#include <QStringList>

namespace ArchiveExtract {

enum class Format { Zip, Tar };

// Bounds against archives built to fill the disk or the folder.
struct Limits {
    qint64 max_total_bytes = qint64(1) << 30;  // 1 GiB unpacked in all
    int max_entries = 10000;                   // as many files as the file manager lists
};

struct Result {
    bool ok = false;
    // Why the archive was refused; empty when ok.
    QString error;
    // Entries left out, each as "name (reason)": links, devices, names that leave the folder,
    // names that are no valid text, entries the disk refused.
    QStringList skipped;
};

// True when `path` is an archive of `format` (a TAR may be uncompressed or compressed).
bool is_archive(const QString &path, Format format);

// Unpacks `path` into the existing folder `target`. Only folders and regular files are
// written; on failure the caller removes `target`.
Result extract(const QString &path, Format format, const QString &target, const Limits &limits = {});

}  // namespace ArchiveExtract
