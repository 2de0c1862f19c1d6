/*
 * Lists candidate data folders without duplicates and returns the first one holding a relative
 * path of the wanted kind; the overloads without folders use the running program's folder.
 */
#include "app/DataFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace DataFiles {

QStringList search_dirs(const QString &program_dir)
{
    QStringList dirs;
    auto add = [&dirs](const QString &dir) {
        // cleanPath turns "/usr/bin/../share/pellicon" into "/usr/share/pellicon", so a folder
        // reached two ways is listed once.
        const QString clean = QDir::cleanPath(dir);
        if (!clean.isEmpty() && !dirs.contains(clean))
            dirs << clean;
    };
    if (!program_dir.isEmpty()) {
        add(program_dir);
        add(program_dir + QStringLiteral("/../share/pellicon"));
    }
    for (const QString &location : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        add(location + QStringLiteral("/pellicon"));
    return dirs;
}

QString find(const QString &relative, Kind kind, const QStringList &dirs)
{
    for (const QString &dir : dirs) {
        const QString path = dir + QLatin1Char('/') + relative;
        const QFileInfo info(path);
        if (kind == Kind::Folder ? info.isDir() : info.isFile())
            return path;
    }
    return {};
}

QStringList search_dirs()
{
    // Without an application object no program folder is known, so only the standard locations are
    // searched.
    return search_dirs(QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString());
}

QString find(const QString &relative, Kind kind)
{
    return find(relative, kind, search_dirs());
}

}  // namespace DataFiles
