// The watch lists a connection had open in the watch table, so that they reopen with it: each
// as the path of its file, and a list with changes not yet saved (or never saved) as its JSON,
// so that closing the program loses no row. Kept in the program's settings under the
// connection's own key.
#pragma once

#include "watch/WatchList.h"

#include <QByteArray>
#include <QString>
#include <QVector>

class SettingsStore;

struct WatchSessionList {
    QString path;           // empty for a list never saved
    QByteArray unsaved;     // the list's JSON while it differs from its file; empty when saved
    bool operator==(const WatchSessionList &other) const = default;
};

struct WatchSession {
    QVector<WatchSessionList> lists;
    int current = 0;
    bool open = false;  // the table was open when the connection ended
    bool operator==(const WatchSession &other) const = default;

    // The settings key of a connection: its internal id, or the simulator's configuration file.
    static QString key(const QString &connection_id);
    // Nothing stored, or anything unreadable, gives an empty session: a damaged entry must not
    // stand in the way of the watch mode.
    static WatchSession load(SettingsStore &store, const QString &key);
    void save(SettingsStore &store, const QString &key) const;

    QByteArray to_json() const;
    // Throws WatchListError.
    static WatchSession from_json(const QByteArray &json);
};
