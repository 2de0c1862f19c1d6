/*
 * Takes a downloaded ZIP through three steps, each building on the next. unpack stores the bytes
 * as ARCHIVE_NAME in the folder, unpack_kept derives the archive and FILES_FOLDER paths from that
 * folder, and unpack_file extracts under ArchiveExtract's rules. A tree of the unpacked files is
 * listed only after a successful extraction.
 */
#include "transfer/DownloadedProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>

namespace DownloadedProgram {

namespace {
QString tr(const char *text) { return QCoreApplication::translate("DownloadedProgram", text); }
}  // namespace

Result unpack(const QByteArray &archive, const QString &folder, const ArchiveExtract::Limits &limits,
              const ArchiveExtract::Progress &progress)
{
    QSaveFile file(QDir(folder).filePath(ARCHIVE_NAME));
    // When open or write fails, commit is skipped and QSaveFile discards its temporary file.
    // ARCHIVE_NAME then only ever appears complete.
    if (!file.open(QIODevice::WriteOnly) || file.write(archive) != archive.size() || !file.commit()) {
        Result result;
        result.error = tr("Cannot keep the downloaded program in '%1': %2").arg(folder, file.errorString());
        return result;
    }
    return unpack_kept(folder, limits, progress);
}

Result unpack_kept(const QString &folder, const ArchiveExtract::Limits &limits, const ArchiveExtract::Progress &progress)
{
    const QDir dir(folder);
    return unpack_file(dir.filePath(ARCHIVE_NAME), dir.filePath(FILES_FOLDER), limits, progress);
}

Result unpack_file(const QString &archive, const QString &files, const ArchiveExtract::Limits &limits,
                   const ArchiveExtract::Progress &progress)
{
    Result result;
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(files)) {
        result.error = tr("Cannot make the folder '%1'.").arg(files);
        return result;
    }
    // A ZIP that breaks off still passes here; the extraction reports its damage.
    if (!ArchiveExtract::is_archive(archive, ArchiveExtract::Format::Zip)) {
        result.error = tr("The program sent by the controller is no ZIP archive.");
        return result;
    }
    const ArchiveExtract::Result extracted = ArchiveExtract::extract(archive, ArchiveExtract::Format::Zip, files, limits, progress);
    // Cancellation and skipped entries are passed on even when extraction fails.
    result.cancelled = extracted.cancelled;
    result.skipped = extracted.skipped;
    if (!extracted.ok) {
        // A cancelled run leaves error empty, so the caller can tell it from a failure.
        if (!extracted.cancelled)
            result.error = tr("The program sent by the controller cannot be unpacked: %1").arg(extracted.error);
        return result;
    }
    result.tree = TreeCompare::Tree::of_folder(files);
    result.ok = true;
    return result;
}

}  // namespace DownloadedProgram
