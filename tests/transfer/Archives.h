// Archives for the transfer tests, built by Python's own zipfile and tarfile
// (tests/transfer/make_archives.py), so that every test is also one of interoperability.
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QtGlobal>

// Writes the archive `kind` to `out`; false (with Python's error logged) when that failed.
[[nodiscard]] inline bool make_archive(const QString &kind, const QString &out)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(PELLICON_SOURCE_DIR "/tests/transfer/make_archives.py"), kind, out});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("make_archives.py %s failed: %s", qPrintable(kind), p.readAllStandardError().constData());
        return false;
    }
    return true;
}

// Every file and folder below `dir`, relative, sorted.
inline QStringList tree_of(const QString &dir)
{
    QStringList names;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(dir).relativeFilePath(it.next());
    names.sort();
    return names;
}

[[nodiscard]] inline bool write_file(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

inline QByteArray read_file(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
