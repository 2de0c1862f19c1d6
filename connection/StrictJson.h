// Reads the JSON files this program writes (snapshots, lists, setups) the strict way: a key that
// one object names twice is refused. Qt's JSON reader keeps only the last of such keys and leaks
// the object or array it drops, so a hostile file would cost memory at each load; our own files
// never repeat a key. Syntax errors are explained by Qt's reader, in the user's language.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QString>

class StrictJson final {
    Q_DECLARE_TR_FUNCTIONS(StrictJson)

public:
    // The document; on failure a null document and `*error` says why, for the user.
    static QJsonDocument parse(const QByteArray &json, QString *error);
};
