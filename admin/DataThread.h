// Follows the two logs of the connected service: once a cycle it fetches whatever is new behind
// its marks, block by block, and hands the text to the viewer by signals.
#pragma once

#include "admin/LogStream.h"
#include "admin/LogType.h"

#include <QSemaphore>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <functional>
#include <utility>

class DataThread final : public QThread {
    Q_OBJECT
    Q_DISABLE_COPY(DataThread)

public:
    static constexpr int CYCLE_MS = 1000;
    static constexpr int max_block = 16384;

    // Calls a log method of the service with a start position and a largest size and returns
    // its answer; throws on every failure. Without one, the connection manager's guarded call.
    using Fetch = std::function<QVariant(const QString &method, qint64 start, int size)>;

    explicit DataThread(QObject *parent = nullptr, Fetch fetch = {}, int cycle_ms = CYCLE_MS);
    ~DataThread() override;

    // Pieces of text handed over but not yet shown, at most, when the receiver confirms each
    // piece with piece_shown(): a long log then reaches the window a few pieces at a time,
    // and the window stays responsive while it arrives. Pieces already waiting are shown
    // before the view repaints, so several of them share one repaint.
    static constexpr int MAX_PIECES_IN_FLIGHT = 8;
    void set_flow_control(bool on) { flow_control_ = on; }
    void piece_shown();

    // Fetching stops and starts at the next cycle; the thread stays alive.
    void pause();
    void resume();
    bool paused() const { return paused_; }
    // Ends the loop and waits for it.
    void stop();

    // Fetches the next block of a log behind its mark (see LogCursor for how the service's
    // one-byte signals are told from log text); returns the new mark and whether the end of the
    // log was reached. Throws when the call fails.
    std::pair<qint64, bool> _load_log(LogType log_type, const QString &method);

    // Read positions; safe to read once the thread has ended.
    qint64 mrk_app() const { return mrk_app_; }
    qint64 mrk_daemon() const { return mrk_daemon_; }
    int error_count() const { return error_count_; }
    // Cycles run so far, paused ones included.
    int cycles() const { return cycles_; }

signals:
    void line_logged(LogType log_type, bool success, const QString &text);
    void error_detected(const QString &text);

protected:
    void run() override;

private:
    // Reads blocks until the end of the log (or an interruption); throws on failure.
    void read_log(LogType log_type, const QString &method);
    void sleep_cycle();
    void hand_over(LogType log_type, bool success, const QString &text);
    static QVariant fetch_from_service(const QString &method, qint64 start, int size);

    Fetch fetch_;
    const int cycle_ms_;
    std::atomic_bool paused_{true};
    std::atomic_bool woken_{false};
    // The streams belong to the worker; the marks copy their positions for other threads.
    LogStream stream_app_{max_block};
    LogStream stream_daemon_{max_block};
    std::atomic<qint64> mrk_app_{0};
    std::atomic<qint64> mrk_daemon_{0};
    std::atomic_int error_count_{0};
    std::atomic_int cycles_{0};
    bool oversize_logged_ = false;
    std::atomic_bool flow_control_{false};
    QSemaphore free_pieces_{MAX_PIECES_IN_FLIGHT};
};
