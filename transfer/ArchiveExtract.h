// Unpacking program archives (ZIP, and TAR in any compression the reader knows) into a folder,
// without ever writing outside it.
#pragma once

#include "transfer/SendFile.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace ArchiveExtract {

enum class Format { Zip, Tar };

// Bounds against archives built to fill the disk or the folder. Sizes are checked as the
// entries declare them before anything is written, and again as the data comes.
struct Limits {
    qint64 max_total_bytes = qint64(1) << 30;                 // 1 GiB unpacked in all
    qint64 max_entry_bytes = SendFile::MAX_FILE_BYTES;       // one file larger could never be sent
    int max_entries = 10000;                                  // as many files as the file manager lists
};

// Lets a caller on another thread follow the work and stop it.
struct Progress {
    // Share of the work done, 0 to PROGRESS_STEPS.
    std::function<void(int done)> report;
    std::function<bool()> cancelled;
};
constexpr int PROGRESS_STEPS = 1000;

struct Result {
    bool ok = false;
    bool cancelled = false;
    // Why the archive was refused; empty when ok.
    QString error;
    // Entries left out, each as "name (reason)": links, devices, names that leave the folder,
    // names that are no valid text, entries the disk refused.
    QStringList skipped;
};

// True when `path` is an archive of `format` (a TAR may be uncompressed or compressed), also
// when it is one that breaks off: extracting it then reports the damage.
bool is_archive(const QString &path, Format format);

// Unpacks `path` into the existing folder `target`. Only folders and regular files are
// written; on failure the caller removes `target`.
Result extract(const QString &path, Format format, const QString &target, const Limits &limits = {},
               const Progress &progress = {});

}  // namespace ArchiveExtract
