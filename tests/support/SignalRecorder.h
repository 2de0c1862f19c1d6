// Records the connection manager's signals in the test's thread, in the order they arrive,
// whichever thread emitted them.
#pragma once

#include "connection/StatusKind.h"

#include <QObject>
#include <QPair>
#include <QStringList>
#include <QVariantList>

#include <functional>

class ConnectionManager;
class OrvoSettings;
enum class ConnectionFail : int;

class SignalRecorder final : public QObject {
    Q_OBJECT

public:
    struct Entry {
        QString name;
        QVariantList args;
    };

    explicit SignalRecorder(ConnectionManager &manager);

    const QList<Entry> &entries() const { return entries_; }
    // Names of the recorded signals, without status_changed unless asked for.
    QStringList names(bool with_status = false) const;
    QList<Entry> of(const QString &name) const;
    void clear() { entries_.clear(); }

    // Processes events until `done` holds or `timeout_ms` passed; returns whether it holds.
    bool wait_for(const std::function<bool()> &done, int timeout_ms = 15000);
    // Waits for the next status_changed recorded after this call; returns its text and kind.
    QPair<QString, StatusKind> next_status(int timeout_ms = 15000);
    // Text and kind of the last status_changed recorded so far.
    QPair<QString, StatusKind> last_status() const;
    // Waits until the last status recorded has this text.
    bool wait_for_status(const QString &text, int timeout_ms = 15000);

private:
    void record_entry(const QString &title, const QString &message, ConnectionFail kind, const OrvoSettings &settings);
    void record(const QString &name, const QVariantList &args) { entries_.append({name, args}); }
    QList<Entry> entries_;
};
