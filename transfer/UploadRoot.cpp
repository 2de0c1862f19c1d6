/*
 * Reads a folder's direct entries and its full file list to decide which part of an unpacked tree
 * is uploaded. top_entries feeds choose_upload_root, which returns an empty root (the whole tree)
 * unless the listing is exactly one folder, or one folder beside one file whose name contains
 * ".rsc".
 */
#include "transfer/UploadRoot.h"

#include <QDir>
#include <QDirIterator>

UploadRoot choose_upload_root(const QList<TopEntry> &top)
{
    // No entry on a disk has an empty name; a listing with one is none we know how to read.
    for (const TopEntry &entry : top) {
        if (entry.name.isEmpty())
            return {};
    }
    if (top.size() == 1 && top[0].is_dir)
        return {top[0].name, {}};
    // For example, a folder "prog" beside a file "cfg.rsc" gives {"prog", "cfg.rsc"}, while a
    // folder beside "notes.txt" gives the empty root.
    if (top.size() == 2 && top[0].is_dir != top[1].is_dir) {
        const TopEntry &folder = top[0].is_dir ? top[0] : top[1];
        const TopEntry &file = top[0].is_dir ? top[1] : top[0];
        if (file.name.contains(QLatin1String(".rsc")))
            return {folder.name, file.name};
    }
    return {};
}

QList<TopEntry> top_entries(const QString &dir)
{
    QList<TopEntry> top;
    const QFileInfoList infos =
        QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &info : infos)
        top.append({info.fileName(), info.isDir() && !info.isSymLink()});
    return top;
}

QStringList list_files(const QString &dir)
{
    QStringList files;
    const QDir base(dir);
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        files.append(base.relativeFilePath(it.filePath()));
    }
    return files;
}
