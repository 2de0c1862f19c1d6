/*
 * Resolves command patterns to saved records. matches turns one pattern into record indices,
 * trying a folder pattern, then an exact name, then a folder and name split at the last slash.
 * select unions the indices of all patterns and returns those records in store order, and
 * select_one refuses folder patterns and takes the single record select leaves.
 */
#include "fleet/FleetSelection.h"

#include <QCoreApplication>
#include <QSet>

namespace {

QString qualified(const OrvoSettings &record)
{
    // Example: folder Hall and name P1 give Hall/P1; no folder gives /P1.
    return record.folder.isEmpty() ? QStringLiteral("/%1").arg(record.name) : QStringLiteral("%1/%2").arg(record.folder, record.name);
}

// Indices of the records one pattern names.
QList<int> matches(const QString &pattern, const QList<OrvoSettings> &records)
{
    QList<int> found;
    const int slash = pattern.lastIndexOf(QLatin1Char('/'));
    // The pattern "/" leaves an empty folder, which matches the records without one.
    if (pattern.endsWith(QLatin1Char('/'))) {
        // A folder; folder names may themselves hold slashes, so only the last one splits.
        const QString folder = pattern.chopped(1);
        for (int i = 0; i < records.size(); ++i)
            if (records[i].folder == folder)
                found.append(i);
        return found;
    }
    // The whole pattern is tried as a name first, so a name holding a slash still matches exactly.
    for (int i = 0; i < records.size(); ++i)
        if (records[i].name == pattern)
            found.append(i);
    if (found.isEmpty() && slash >= 0) {
        // Example: Hall/A/P1 splits into folder Hall/A and name P1.
        const QString folder = pattern.left(slash);
        const QString name = pattern.mid(slash + 1);
        for (int i = 0; i < records.size(); ++i)
            if (records[i].folder == folder && records[i].name == name)
                found.append(i);
    }
    if (found.size() > 1 && !pattern.endsWith(QLatin1Char('/'))) {
        QStringList names;
        for (int i : found)
            names.append(qualified(records[i]));
        throw SelectionError(QCoreApplication::translate("FleetSelection", "\"%1\" names %2 connections: %3").arg(pattern).arg(found.size()).arg(names.join(QStringLiteral(", "))));
    }
    return found;
}

}  // namespace

QList<OrvoSettings> FleetSelection::select(const QStringList &patterns, const QList<OrvoSettings> &records)
{
    if (patterns.isEmpty())
        return records;
    QSet<int> chosen;
    for (const QString &pattern : patterns) {
        const QList<int> found = matches(pattern, records);
        if (found.isEmpty())
            throw SelectionError(pattern.endsWith(QLatin1Char('/')) ? QCoreApplication::translate("FleetSelection", "No saved connection is in the folder \"%1\"").arg(pattern.chopped(1))
                                                                    : QCoreApplication::translate("FleetSelection", "No saved connection is named \"%1\"").arg(pattern));
        for (int i : found)
            chosen.insert(i);
    }
    QList<OrvoSettings> result;
    for (int i = 0; i < records.size(); ++i)
        if (chosen.contains(i))
            result.append(records[i]);
    return result;
}

OrvoSettings FleetSelection::select_one(const QString &pattern, const QList<OrvoSettings> &records)
{
    if (pattern.endsWith(QLatin1Char('/')))
        throw SelectionError(QCoreApplication::translate("FleetSelection", "\"%1\" is a folder; name one connection").arg(pattern));
    // matches throws on several hits and select on none, so exactly one record is left.
    return select({pattern}, records).constFirst();
}
