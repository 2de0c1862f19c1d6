/*
 * Stores the last folder of each purpose in the settings store under "last_folders/<purpose>" and
 * derives the paths that dialogs start with. Every folder is checked before it is stored or used:
 * it must be absolute and an existing directory, or the documents folder or home is used in its
 * place.
 */
#include "connection/LastFolders.h"

#include "connection/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString key_of(const QString &purpose)
{
    return QStringLiteral("last_folders/") + purpose;
}

bool usable_folder(const QString &path)
{
    return !path.isEmpty() && QDir::isAbsolutePath(path) && QFileInfo(path).isDir();
}

}  // namespace

// The store is held by reference, so it must outlive this object.
LastFolders::LastFolders(SettingsStore *store) : store_(store ? *store : settings()) {}

QString LastFolders::first_folder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return usable_folder(documents) ? documents : QDir::homePath();
}

QString LastFolders::last_folder(const QString &purpose) const
{
    // A stored folder that was deleted or is not absolute is ignored.
    const QString stored = store_.value(key_of(purpose)).toString();
    return usable_folder(stored) ? stored : first_folder();
}

QString LastFolders::start_path(const QString &purpose, const QString &suggested, bool folder_wanted) const
{
    // "." and other relative paths would start in the working directory.
    if (folder_wanted)
        return usable_folder(suggested) ? QDir::cleanPath(suggested) : last_folder(purpose);
    // For example, "/data/run.nc" with an existing "/data" is kept as it is, while a bare "run.nc"
    // becomes "<last folder>/run.nc".
    const QFileInfo info(suggested);
    if (!suggested.isEmpty() && info.isAbsolute() && usable_folder(info.path()) && !info.isDir())
        return info.filePath();
    if (usable_folder(suggested))
        return QDir::cleanPath(suggested);
    // An empty text, ".", or a directory that is not usable adds no file name.
    const QString name = suggested.isEmpty() || suggested == QLatin1String(".") || info.isDir() ? QString() : info.fileName();
    const QString folder = last_folder(purpose);
    return name.isEmpty() ? folder : QDir(folder).filePath(name);
}

void LastFolders::remember(const QString &purpose, const QString &chosen, bool folder_chosen)
{
    if (chosen.isEmpty())
        return;
    // A chosen file gives its absolute folder: "/home/u/a.txt" records "/home/u".
    const QString folder = folder_chosen ? QDir::cleanPath(chosen) : QFileInfo(chosen).absolutePath();
    if (usable_folder(folder))
        store_.setValue(key_of(purpose), folder);
}
