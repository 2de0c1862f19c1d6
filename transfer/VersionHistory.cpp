/*
 * Stores each kept program as a folder under the connection's history root, and lists, annotates
 * and prunes those folders. keep writes the archive, the optional Lumexa file and the JSON
 * description into a dot-named folder, renames it to its final name, and then calls prune while
 * holding the lock file; set_note takes the same lock. list skips dot-named folders and any folder
 * whose description is missing, too large or not a JSON object, so half-written versions never
 * appear. prune first removes stale dot folders and then trims versions, newest first, by count
 * and total bytes.
 */
#include "transfer/VersionHistory.h"

#include "connection/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>

namespace {

QString tr(const char *text) { return QCoreApplication::translate("VersionHistory", text); }

constexpr char LOCK_FILE[] = ".lock";
constexpr int LOCK_WAIT_MS = 10000;
// A description is a few lines; anything larger is no version of ours.
constexpr qint64 MAX_META_BYTES = 1024 * 1024;

bool write_whole(const QString &path, const QByteArray &data, QString &error)
{
    // QSaveFile writes to a temporary file and replaces `path` only on commit, so a failed write
    // leaves the old content in place.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit())
        return true;
    error = file.errorString();
    return false;
}

qint64 folder_bytes(const QString &folder)
{
    qint64 bytes = 0;
    // Links are skipped, so a link inside a version adds nothing to its size.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        bytes += it.fileInfo().size();
    }
    return bytes;
}

QJsonObject to_json(const VersionHistory::Meta &meta)
{
    // The time is stored in UTC with milliseconds, and from_json reads it back in the same format.
    return {{QStringLiteral("time"), meta.time.toUTC().toString(Qt::ISODateWithMs)},
            {QStringLiteral("controller"), meta.controller},
            {QStringLiteral("user"), meta.user},
            {QStringLiteral("start_program"), meta.start_program},
            {QStringLiteral("note"), meta.note}};
}

VersionHistory::Meta from_json(const QJsonObject &json)
{
    // A missing key reads as an empty string and an unparsable time as an invalid QDateTime; no
    // field is required.
    return {QDateTime::fromString(json.value(QLatin1String("time")).toString(), Qt::ISODateWithMs), json.value(QLatin1String("controller")).toString(),
            json.value(QLatin1String("user")).toString(), json.value(QLatin1String("start_program")).toString(), json.value(QLatin1String("note")).toString()};
}

}  // namespace

VersionHistory::VersionHistory(const QString &root) : root_(root) {}

QString VersionHistory::folder_for(const QString &connection_key)
{
    // The program's own data folder by name, not by the running executable's: the window and
    // the command line keep one history.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/') +
           QLatin1String(SETTINGS_APPLICATION) + QStringLiteral("/history/") + connection_key;
}

QString VersionHistory::check_writable() const
{
    if (!QDir().mkpath(root_))
        return tr("Cannot make the history folder '%1'.").arg(root_);
    // QTemporaryFile replaces XXXXXX with a unique suffix and removes the probe when it goes out
    // of scope.
    QTemporaryFile probe(QDir(root_).filePath(QStringLiteral(".probe-XXXXXX")));
    if (!probe.open() || probe.write("probe", 5) != 5 || !probe.flush())
        return tr("Cannot keep the program in the history folder '%1': %2").arg(root_, probe.errorString());
    return {};
}

QString VersionHistory::keep(const QString &archive, const QByteArray &lumexa, const Meta &meta, const Limits &limits)
{
    if (!QDir().mkpath(root_))
        return tr("Cannot make the history folder '%1'.").arg(root_);
    QLockFile lock(QDir(root_).filePath(QLatin1String(LOCK_FILE)));
    if (!lock.tryLock(LOCK_WAIT_MS))
        return tr("The history folder '%1' is in use by another program.").arg(root_);

    // The name is the UTC time to the millisecond plus the first 8 hex digits of a fresh UUID. Two
    // versions kept in the same millisecond still get different folders, and the names sort by
    // time as text.
    const QString id = QUuid::createUuid().toString(QUuid::Id128).left(8);
    const QString name = meta.time.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) + QLatin1Char('-') + id;
    // The leading dot keeps the unfinished version out of list(), and therefore out of the limits.
    const QString incoming = QDir(root_).filePath(QLatin1Char('.') + name);
    const QString folder = QDir(root_).filePath(name);
    QString error;
    // Every failure after the folder is made removes the partial version before returning.
    const auto fail = [&](const QString &why) {
        QDir(incoming).removeRecursively();
        return tr("Cannot keep the program in the history folder '%1': %2").arg(root_, why);
    };
    if (!QDir().mkpath(incoming))
        return fail(tr("cannot make a folder"));
    QFile source(archive);
    if (!source.copy(QDir(incoming).filePath(QLatin1String(ARCHIVE_FILE))))
        return fail(source.errorString());
    if (!lumexa.isEmpty() && !write_whole(QDir(incoming).filePath(QLatin1String(LUMEXA_FILE)), lumexa, error))
        return fail(error);
    // The description last: a folder with it is a whole version.
    if (!write_whole(QDir(incoming).filePath(QLatin1String(META_FILE)), QJsonDocument(to_json(meta)).toJson(), error))
        return fail(error);
    // Renaming within the root makes the complete version appear in one step.
    if (!QDir(root_).rename(QLatin1Char('.') + name, name))
        return fail(tr("cannot rename the new version"));
    // prune runs while the lock is still held, and it is given the new folder so that folder is
    // never removed.
    prune(limits, folder);
    return {};
}

QVector<VersionHistory::Version> VersionHistory::list() const
{
    QVector<Version> versions;
    const QFileInfoList folders = QDir(root_).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &info : folders) {
        QFile meta(QDir(info.filePath()).filePath(QLatin1String(META_FILE)));
        // The size is checked before opening so that a huge file is never read; a missing file has
        // size 0 and then fails to open.
        if (info.fileName().startsWith(QLatin1Char('.')) || meta.size() > MAX_META_BYTES || !meta.open(QIODevice::ReadOnly))
            continue;
        const QJsonDocument json = QJsonDocument::fromJson(meta.readAll());
        if (!json.isObject())
            continue;
        versions.append({info.filePath(), from_json(json.object()), folder_bytes(info.filePath())});
    }
    std::sort(versions.begin(), versions.end(), [](const Version &a, const Version &b) {
        // Newest time first; equal times fall back to the folder path in descending order, so the
        // order is fixed.
        return a.meta.time != b.meta.time ? a.meta.time > b.meta.time : a.folder > b.folder;
    });
    return versions;
}

QString VersionHistory::set_note(const QString &folder, const QString &note)
{
    // Only a version of this history: the folder is a direct child of the root.
    const QFileInfo info(folder);
    // Comparing canonical paths resolves links and relative parts, so only a direct, visible,
    // non-link child of the root passes.
    if (QFileInfo(info.absolutePath()).canonicalFilePath() != QFileInfo(root_).canonicalFilePath() ||
        info.fileName().startsWith(QLatin1Char('.')) || info.isSymLink())
        return tr("'%1' is no version of this history.").arg(folder);
    QLockFile lock(QDir(root_).filePath(QLatin1String(LOCK_FILE)));
    if (!lock.tryLock(LOCK_WAIT_MS))
        return tr("The history folder '%1' is in use by another program.").arg(root_);
    const QString path = QDir(folder).filePath(QLatin1String(META_FILE));
    QFile file(path);
    if (file.size() > MAX_META_BYTES || !file.open(QIODevice::ReadOnly))
        return tr("Cannot read the description of the version '%1'.").arg(folder);
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll());
    // The file is closed before write_whole replaces it at the same path.
    file.close();
    if (!json.isObject())
        return tr("Cannot read the description of the version '%1'.").arg(folder);
    QJsonObject object = json.object();
    // The other keys are kept as read; only "note" is replaced or added.
    object.insert(QStringLiteral("note"), note);
    QString error;
    if (!write_whole(path, QJsonDocument(object).toJson(), error))
        return tr("Cannot save the note of the version '%1': %2").arg(folder, error);
    return {};
}

QString VersionHistory::archive_of(const Version &version)
{
    return QDir(version.folder).filePath(QLatin1String(ARCHIVE_FILE));
}

void VersionHistory::prune(const Limits &limits, const QString &keep_folder) const
{
    // Halves of versions whose writer died; a living writer finishes within the hour.
    const QDateTime stale = QDateTime::currentDateTimeUtc().addSecs(-3600);
    for (const QFileInfo &info : QDir(root_).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        if (info.fileName().startsWith(QLatin1Char('.')) && info.lastModified() < stale)
            QDir(info.filePath()).removeRecursively();
    }
    const QVector<Version> versions = list();
    qint64 bytes = 0;
    int count = 0;
    for (const Version &version : versions) {
        bytes += version.bytes;
        ++count;
        // For example, with max_versions 20 the 21st newest version goes. Once the running byte
        // total passes max_bytes, that version and every older one go, since the total only grows.
        // A max_versions below 1 counts as 1.
        const bool over = count > std::max(1, limits.max_versions) || bytes > limits.max_bytes;
        if (over && version.folder != keep_folder)
            QDir(version.folder).removeRecursively();
    }
}
