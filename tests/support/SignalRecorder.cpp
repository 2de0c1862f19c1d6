/*
 * Subscribes to the connection manager's signals with queued connections, so each emission becomes
 * an Entry appended in the recorder's thread when its event loop runs. The query methods read that
 * list. The waiting methods spin the event loop through QTest::qWaitFor, so queued entries can
 * arrive while they wait. Entries stay until clear().
 */
#include "support/SignalRecorder.h"

#include "connection/ConnectionManager.h"

#include <QTest>

SignalRecorder::SignalRecorder(ConnectionManager &m)
{
    // Queued even for same-thread emissions: entries are appended only while events are processed,
    // in arrival order, where wait_for can see them.
    const auto queued = Qt::QueuedConnection;
    // The kind is stored as an int and the record is wrapped in a QVariant, so tests read this
    // entry's args 0 to 3 as title, message, kind and record.
    connect(&m, &ConnectionManager::connect_error, this,
            [this](const QString &title, const QString &message, ConnectionFail kind, const OrvoSettings &record) {
                record_entry(title, message, kind, record);
            }, queued);
    connect(&m, &ConnectionManager::connection_established, this, [this] { record(QStringLiteral("connection_established"), {}); }, queued);
    connect(&m, &ConnectionManager::connection_disconnected, this, [this] { record(QStringLiteral("connection_disconnected"), {}); }, queued);
    connect(&m, &ConnectionManager::connection_disconnecting, this, [this] { record(QStringLiteral("connection_disconnecting"), {}); }, queued);
    connect(&m, &ConnectionManager::connection_error_observed, this,
            [this](const QString &message) { record(QStringLiteral("connection_error_observed"), {message}); }, queued);
    // StatusKind is wrapped with QVariant::fromValue; last_status and next_status read it back
    // with value<StatusKind>().
    connect(&m, &ConnectionManager::status_changed, this,
            [this](const QString &text, StatusKind kind) { record(QStringLiteral("status_changed"), {text, QVariant::fromValue(kind)}); }, queued);
    connect(&m, &ConnectionManager::connection_recovered, this, [this] { record(QStringLiteral("connection_recovered"), {}); }, queued);
}

void SignalRecorder::record_entry(const QString &title, const QString &message, ConnectionFail kind, const OrvoSettings &settings)
{
    record(QStringLiteral("connect_error"), {title, message, static_cast<int>(kind), QVariant::fromValue(settings)});
}

QStringList SignalRecorder::names(bool with_status) const
{
    QStringList result;
    for (const Entry &e : entries_)
        if (with_status || e.name != QLatin1String("status_changed"))
            result << e.name;
    return result;
}

QList<SignalRecorder::Entry> SignalRecorder::of(const QString &name) const
{
    QList<Entry> result;
    for (const Entry &e : entries_)
        if (e.name == name)
            result << e;
    return result;
}

bool SignalRecorder::wait_for(const std::function<bool()> &done, int timeout_ms)
{
    return QTest::qWaitFor(done, timeout_ms);
}

QPair<QString, StatusKind> SignalRecorder::next_status(int timeout_ms)
{
    // Only entries appended after this index count, so a status recorded before the call is never
    // returned.
    const int before = static_cast<int>(entries_.size());
    // Returned unchanged on timeout: empty text with not_connected, the same as last_status()
    // gives when no status was recorded.
    QPair<QString, StatusKind> status{{}, StatusKind::not_connected};
    wait_for([&] {
        for (int i = before; i < entries_.size(); ++i)
            if (entries_[i].name == QLatin1String("status_changed")) {
                status = {entries_[i].args[0].toString(), entries_[i].args[1].value<StatusKind>()};
                return true;
            }
        return false;
    }, timeout_ms);
    return status;
}

QPair<QString, StatusKind> SignalRecorder::last_status() const
{
    // Searches from the end, so the newest status_changed wins.
    for (auto it = entries_.crbegin(); it != entries_.crend(); ++it)
        if (it->name == QLatin1String("status_changed"))
            return {it->args[0].toString(), it->args[1].value<StatusKind>()};
    return {{}, StatusKind::not_connected};
}

bool SignalRecorder::wait_for_status(const QString &text, int timeout_ms)
{
    // Checks only the latest status, not every status since the call. A latest status that already
    // has the text succeeds at once, and a match that a later status replaced does not count.
    return wait_for([&] { return last_status().first == text; }, timeout_ms);
}
