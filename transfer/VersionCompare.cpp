/*
 * Unpacks kept versions into a work folder and compares them with TreeCompare, either two versions
 * or one version against a local folder listed under the upload root rule. unpack_side adds
 * skipped entries to the shared Result and stops the comparison on failure. compare copies the
 * file comparison's ok, cancelled and error into the Result. versions unpacks `before` first and
 * unpacks `after` only when that succeeded.
 */
#include "transfer/VersionCompare.h"

#include "transfer/UploadRoot.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>

namespace VersionCompare {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("VersionCompare", text); }

// Unpacks the version into `target` as `side`; false, with the reason in `result`, when the
// comparison cannot go on.
bool unpack_side(const VersionHistory::Version &version, const QString &target, const ArchiveExtract::Progress &progress,
                 Result &result, TreeCompare::Tree &side)
{
    const DownloadedProgram::Result unpacked = unpack(version, target, progress);
    // Skipped entries are added even when unpacking fails, so the Result still lists what was left
    // out before the error.
    result.skipped += unpacked.skipped;
    if (!unpacked.ok) {
        result.cancelled = unpacked.cancelled;
        result.error = unpacked.error;
        return false;
    }
    side = unpacked.tree;
    return true;
}

void compare(Result &result, const ArchiveExtract::Progress &progress)
{
    // Both sides whole: what only the older has is gone in the newer.
    result.files = TreeCompare::compare(result.before, result.after, {true}, progress.cancelled);
    result.cancelled = result.files.cancelled;
    result.error = result.files.error;
    result.ok = result.files.ok;
}

}  // namespace

DownloadedProgram::Result unpack(const VersionHistory::Version &version, const QString &target,
                                 const ArchiveExtract::Progress &progress)
{
    // The archive is checked first so that the message names the version by its local time.
    if (!QFileInfo::exists(VersionHistory::archive_of(version))) {
        DownloadedProgram::Result result;
        result.error = tr("The version of %1 has no archive any more.").arg(QLocale().toString(version.meta.time.toLocalTime(), QLocale::ShortFormat));
        return result;
    }
    return DownloadedProgram::unpack_file(VersionHistory::archive_of(version), target, {}, progress);
}

TreeCompare::Tree program_of_folder(const QString &folder)
{
    const UploadRoot root = choose_upload_root(top_entries(folder));
    const QString top = root.folder.isEmpty() ? folder : QDir(folder).filePath(root.folder);
    // For example, root folder "prog" gives prefix "prog/": "prog/main.py" becomes "main.py" and a
    // file beside the folder, such as "cfg.rsc", is dropped. An empty root keeps the empty prefix,
    // which every path starts with.
    const QString prefix = root.folder.isEmpty() ? QString() : root.folder + QLatin1Char('/');
    TreeCompare::Tree tree{top, {}};
    for (const QString &file : list_files(folder)) {
        if (file.startsWith(prefix))
            tree.files << file.mid(prefix.size());
    }
    return tree;
}

Result versions(const VersionHistory::Version &before, const VersionHistory::Version &after, const QString &work,
                const ArchiveExtract::Progress &progress)
{
    Result result;
    const QDir dir(work);
    if (unpack_side(before, dir.filePath(QStringLiteral("before")), progress, result, result.before) &&
        unpack_side(after, dir.filePath(QStringLiteral("after")), progress, result, result.after))
        compare(result, progress);
    return result;
}

Result version_and_folder(const VersionHistory::Version &version, const QString &folder, const QString &work,
                          const ArchiveExtract::Progress &progress)
{
    Result result;
    if (!QFileInfo(folder).isDir()) {
        result.error = tr("The folder '%1' cannot be read.").arg(folder);
        return result;
    }
    if (!unpack_side(version, QDir(work).filePath(QStringLiteral("before")), progress, result, result.before))
        return result;
    // The folder is not unpacked: its files are listed in place, relative to the upload root
    // folder.
    result.after = program_of_folder(folder);
    compare(result, progress);
    return result;
}

}  // namespace VersionCompare
