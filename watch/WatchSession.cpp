/*
 * Turns a connection's open watch lists into compact JSON kept in SettingsStore, and back.
 * from_json is strict about the shape of the list array and throws WatchListError. load catches
 * that error, logs it under the watchtable category and gives an empty session instead. save drops
 * the key when there is nothing to restore, so the next load finds no entry.
 */
#include "watch/WatchSession.h"

#include "connection/SettingsStore.h"
#include "connection/StrictJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(lc, "watchtable")

const QLatin1String KEY_LISTS("lists"), KEY_CURRENT("current"), KEY_OPEN("open"), KEY_PATH("path"), KEY_UNSAVED("unsaved");

QString tr(const char *text)
{
    return QCoreApplication::translate("WatchSession", text);
}
}  // namespace

// Hex encoding of the UTF-8 bytes leaves only 0-9 and a-f: the id "a/b" becomes the key
// watch_table/612f62, a single entry rather than a group.
QString WatchSession::key(const QString &connection_id)
{
    // Ids may hold any character; the settings file takes slashes as groups.
    return QStringLiteral("watch_table/") + QString::fromLatin1(connection_id.toUtf8().toHex());
}

QByteArray WatchSession::to_json() const
{
    QJsonArray lists_json;
    for (const WatchSessionList &list : lists) {
        QJsonObject item;
        if (!list.path.isEmpty())
            item.insert(KEY_PATH, list.path);
        if (!list.unsaved.isEmpty())
            item.insert(KEY_UNSAVED, QString::fromUtf8(list.unsaved));
        lists_json.append(item);
    }
    QJsonObject top;
    top.insert(KEY_LISTS, lists_json);
    top.insert(KEY_CURRENT, current);
    top.insert(KEY_OPEN, open);
    return QJsonDocument(top).toJson(QJsonDocument::Compact);
}

WatchSession WatchSession::from_json(const QByteArray &json)
{
    QString error;
    const QJsonDocument document = StrictJson::parse(json, &error);
    if (!document.isObject())
        throw WatchListError(tr("The stored watch lists are no valid JSON: %1").arg(error));
    const QJsonObject top = document.object();
    WatchSession session;
    const QJsonValue lists = top.value(KEY_LISTS);
    // The number of lists is bounded by the same MAX_ROWS as a list's rows.
    if (!lists.isArray() || lists.toArray().size() > WatchList::MAX_ROWS)
        throw WatchListError(tr("The stored watch lists hold no list of lists."));
    for (const QJsonValue &item : lists.toArray()) {
        // An item that is not an object reads as an empty object. Its path and unsaved are then
        // both empty, so the check below refuses it.
        const QJsonObject object = item.toObject();
        WatchSessionList list;
        list.path = object.value(KEY_PATH).toString();
        list.unsaved = object.value(KEY_UNSAVED).toString().toUtf8();
        if (list.path.isEmpty() && list.unsaved.isEmpty())
            throw WatchListError(tr("A stored watch list has neither a file nor rows."));
        session.lists.append(list);
    }
    // current is kept within the lists read: with three lists a stored 7 gives 2, and with no
    // lists it gives 0.
    session.current = std::clamp(top.value(KEY_CURRENT).toInt(), 0, std::max(0, int(session.lists.size()) - 1));
    session.open = top.value(KEY_OPEN).toBool();
    return session;
}

WatchSession WatchSession::load(SettingsStore &store, const QString &key)
{
    const QByteArray json = store.value(key).toByteArray();
    if (json.isEmpty())
        return {};
    try {
        return from_json(json);
    } catch (const WatchListError &e) {
        qCWarning(lc, "%s", qUtf8Printable(e.text()));
        return {};
    }
}

void WatchSession::save(SettingsStore &store, const QString &key) const
{
    // An empty, closed session is not stored at all, and load returns exactly that session for a
    // missing key.
    if (lists.isEmpty() && !open)
        store.remove(key);
    else
        store.setValue(key, to_json());
}
