/*
 * A worker thread that polls the service's two logs. run loops until it is interrupted; in each
 * cycle that is not paused it reads the app log and then the daemon log to their ends through
 * read_log and _load_log. _load_log asks its LogStream for the next request, calls fetch_, feeds
 * the answer back and copies the position into an atomic mark. Text leaves through hand_over,
 * which under flow control first takes one of the slots that piece_shown gives back. Only the
 * first failure of a run of failures is signalled.
 */
#include "admin/DataThread.h"

#include "connection/ConnectionManager.h"
#include "connection/RemoteError.h"

#include <QLoggingCategory>

#include <limits>
#include <stdexcept>

namespace {

Q_LOGGING_CATEGORY(lc, "datathread")

constexpr int SLEEP_SLICE_MS = 10;

}  // namespace

DataThread::DataThread(QObject *parent, Fetch fetch, int cycle_ms)
    : QThread(parent), fetch_(fetch ? std::move(fetch) : Fetch(&DataThread::fetch_from_service)), cycle_ms_(cycle_ms)
{
    // Registering LogType lets line_logged carry it across threads.
    qRegisterMetaType<LogType>();
}

DataThread::~DataThread()
{
    // Interrupts the loop and waits for it, so the thread never runs past its destruction.
    stop();
}

void DataThread::pause()
{
    paused_ = true;
}

void DataThread::resume()
{
    paused_ = false;
    woken_ = true;  // a window just shown gets its text without waiting out the cycle
}

void DataThread::stop()
{
    requestInterruption();
    wait();
}

void DataThread::piece_shown()
{
    // Slots are given back only under flow control, matching the slots that hand_over takes.
    if (flow_control_)
        free_pieces_.release();
}

void DataThread::hand_over(LogType log_type, bool success, const QString &text)
{
    if (flow_control_) {
        // Waits in 10 ms slices so that a stop ends the wait even when no piece is confirmed.
        while (!free_pieces_.tryAcquire(1, SLEEP_SLICE_MS)) {
            if (isInterruptionRequested())
                return;  // the worker is ending; its successor reads from the start
        }
    }
    emit line_logged(log_type, success, text);
}

QVariant DataThread::fetch_from_service(const QString &method, qint64 start, int size)
{
    // A position up to the largest int goes out as an int; larger ones go out as 64-bit values.
    const QVariant position = start <= std::numeric_limits<int>::max() ? QVariant(static_cast<int>(start)) : QVariant(start);
    return cm().call_remote_function(method, {position, size}, {}, true);
}

std::pair<qint64, bool> DataThread::_load_log(LogType log_type, const QString &method)
{
    const bool app = log_type == LogType::APP;
    LogStream &stream = app ? stream_app_ : stream_daemon_;
    std::atomic<qint64> &mark = app ? mrk_app_ : mrk_daemon_;

    const LogCursor::Request request = stream.next_request();
    const QVariant answer = fetch_(method, request.start, request.size);
    const LogCursor::Outcome outcome = stream.take(answer);
    // The mark follows the stream after every answer, so other threads see the progress.
    mark = stream.position();
    // The oversize warning is logged once for the thread's whole life.
    if (stream.oversize() && !oversize_logged_) {
        // More than was asked for: the block asked for is taken; the rest comes again.
        qCWarning(lc, "%s answered %lld bytes for a block of %d", qUtf8Printable(method),
                  static_cast<long long>(answer.toByteArray().size()), max_block);
        oversize_logged_ = true;
    }

    switch (outcome) {
    case LogCursor::Outcome::CannotAccess:
        // A log that cannot be read is reported as an empty text with success false.
        hand_over(log_type, false, QString());
        break;
    case LogCursor::Outcome::NewFile:
        qCInfo(lc, "Orvo started a new log file.");
        break;
    case LogCursor::Outcome::Text:
        // Escape sequences were taken out in the stream, off the GUI thread.
        if (!stream.text().isEmpty())
            hand_over(log_type, true, stream.text());
        break;
    case LogCursor::Outcome::Nothing:
        break;
    }
    return {stream.position(), stream.at_end()};
}

void DataThread::read_log(LogType log_type, const QString &method)
{
    bool end = false;
    // A failed call throws out of this loop, and the cycle's later log is then not read.
    while (!end && !isInterruptionRequested())
        end = _load_log(log_type, method).second;
}

void DataThread::run()
{
    while (!isInterruptionRequested()) {
        // Cleared before fetching, so a resume during a fetch skips the next sleep.
        woken_ = false;
        if (!paused_) {
            try {
                read_log(LogType::APP, QStringLiteral("load_applog"));
                read_log(LogType::DAEMON, QStringLiteral("load_plclog"));
                // A complete cycle resets the count, so the next failure is signalled again.
                error_count_ = 0;
            } catch (const RemoteError &e) {
                // Later failures in a row only raise the count.
                if (error_count_ == 0)
                    emit error_detected(e.text());
                ++error_count_;
            } catch (const std::exception &e) {
                if (error_count_ == 0)
                    emit error_detected(QString::fromUtf8(e.what()));
                ++error_count_;
            }
        }
        ++cycles_;
        sleep_cycle();
    }
}

void DataThread::sleep_cycle()
{
    // Sleeping in 10 ms slices ends the cycle early on a stop or a resume; a cycle of 1000 ms
    // takes up to 100 slices.
    for (int slept = 0; slept < cycle_ms_ && !isInterruptionRequested() && !woken_; slept += SLEEP_SLICE_MS)
        QThread::msleep(SLEEP_SLICE_MS);
}
