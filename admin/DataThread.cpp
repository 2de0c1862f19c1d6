#include "admin/DataThread.h"

#include "connection/ConnectionManager.h"
#include "connection/RemoteError.h"

#include <QLoggingCategory>

#include <limits>
#include <stdexcept>

namespace {

Q_LOGGING_CATEGORY(lc, "datathread")

constexpr int SLEEP_SLICE_MS = 10;

class NotBinary : public std::runtime_error {
public:
    NotBinary() : std::runtime_error("The log answer is no binary data") {}
};

}  // namespace

DataThread::DataThread(QObject *parent, Fetch fetch, int cycle_ms)
    : QThread(parent), fetch_(fetch ? std::move(fetch) : Fetch(&DataThread::fetch_from_service)), cycle_ms_(cycle_ms)
{
    qRegisterMetaType<LogType>();
}

DataThread::~DataThread()
{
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
    if (flow_control_)
        free_pieces_.release();
}

void DataThread::hand_over(LogType log_type, bool success, const QString &text)
{
    if (flow_control_) {
        while (!free_pieces_.tryAcquire(1, SLEEP_SLICE_MS)) {
            if (isInterruptionRequested())
                return;  // the worker is ending; its successor reads from the start
        }
    }
    emit line_logged(log_type, success, text);
}

QVariant DataThread::fetch_from_service(const QString &method, qint64 start, int size)
{
    const QVariant position = start <= std::numeric_limits<int>::max() ? QVariant(static_cast<int>(start)) : QVariant(start);
    return cm().call_remote_function(method, {position, size}, {}, true);
}

std::pair<qint64, bool> DataThread::_load_log(LogType log_type, const QString &method, qint64 start)
{
    const QVariant answer = fetch_(method, start, max_block);
    if (answer.userType() != QMetaType::QByteArray)
        throw NotBinary();
    QByteArray bytes = answer.toByteArray();
    Utf8Pieces &utf8 = log_type == LogType::APP ? utf8_app_ : utf8_daemon_;

    if (bytes.size() == 1 && bytes.at(0) == CANNOT_ACCESS) {
        hand_over(log_type, false, QString());
        return {start, true};
    }
    if (bytes.size() == 1 && bytes.at(0) == NEW_LOG_FILE) {
        qCInfo(lc, "Orvo started a new log file.");
        utf8.reset();
        // A service that keeps answering "new file" at the start of a file would hold this
        // cycle forever; read the new file in the next cycle instead.
        return {0, start == 0};
    }
    if (bytes.isEmpty())
        return {start, true};
    if (bytes.size() > max_block) {
        // More than was asked for: take the block that was asked for; the rest comes again.
        if (!oversize_logged_)
            qCWarning(lc, "%s answered %lld bytes for a block of %d", qUtf8Printable(method),
                      static_cast<long long>(bytes.size()), max_block);
        oversize_logged_ = true;
        bytes.truncate(max_block);
    }
    const QString text = utf8.decode(bytes);
    if (!text.isEmpty())
        hand_over(log_type, true, text);
    return {start + bytes.size(), bytes.size() < max_block};
}

void DataThread::read_log(LogType log_type, const QString &method, std::atomic<qint64> &mark)
{
    bool end = false;
    while (!end && !isInterruptionRequested()) {
        const auto [position, at_end] = _load_log(log_type, method, mark);
        mark = position;
        end = at_end;
    }
}

void DataThread::run()
{
    while (!isInterruptionRequested()) {
        woken_ = false;
        if (!paused_) {
            try {
                read_log(LogType::APP, QStringLiteral("load_applog"), mrk_app_);
                read_log(LogType::DAEMON, QStringLiteral("load_plclog"), mrk_daemon_);
                error_count_ = 0;
            } catch (const RemoteError &e) {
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
    for (int slept = 0; slept < cycle_ms_ && !isInterruptionRequested() && !woken_; slept += SLEEP_SLICE_MS)
        QThread::msleep(SLEEP_SLICE_MS);
}
