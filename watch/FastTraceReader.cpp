/*
 * Reads the process image on a thread of its own and hands decoded columns to the GUI thread.
 * start runs run(), which connects directly or through the Target's opener, then loops forever:
 * read, timestamp, decode, append to pending_ under pending_lock_, and check the connection
 * between reads. take swaps pending_ out under the same lock. stop sets stopping_, cancels the
 * client so a blocked wait ends, and joins; the loop only ever leaves by an exception.
 */
#include "watch/FastTraceReader.h"

#include <QDateTime>

#include <chrono>
#include <exception>

FastTraceReader::FastTraceReader(const Target &target, std::vector<TrendBuffer::Trace> plan, QObject *parent)
    : QObject(parent), target_(target), plan_(std::move(plan)),
      client_(std::make_unique<ImageServerClient>(target.host.toStdString(), target.port, target.timeout_ms))
{
    // failed() is emitted on the reader thread, so the Kind must be a registered meta type to
    // cross a queued connection.
    qRegisterMetaType<ImageServerError::Kind>("ImageServerError::Kind");
}

FastTraceReader::~FastTraceReader()
{
    stop();
}

void FastTraceReader::start()
{
    // thread_ stays joinable after run() has ended until stop() joins it, so start() after a
    // failure does nothing until stop() is called.
    if (thread_.joinable())
        return;
    running_.store(true);
    thread_ = std::thread([this] { run(); });
}

void FastTraceReader::stop()
{
    stopping_.store(true);
    // Cancelling first makes the reader's current wait throw Cancelled within a slice, so the join
    // does not sit out a full timeout.
    client_->cancel();
    if (thread_.joinable())
        thread_.join();
    running_.store(false);
}

std::vector<TrendBuffer::Column> FastTraceReader::take()
{
    std::vector<TrendBuffer::Column> taken;
    // After the swap this reserved empty vector becomes pending_, so the reader's next 256 appends
    // do not reallocate.
    taken.reserve(256);
    std::lock_guard<std::mutex> hold(pending_lock_);
    taken.swap(pending_);
    return taken;
}

void FastTraceReader::run()
{
    using Clock = std::chrono::steady_clock;
    ImageServerError::Kind kind = ImageServerError::Kind::Cancelled;
    QString detail;
    try {
        if (target_.open)
            client_->adopt(target_.open(target_.timeout_ms, stopping_));
        else
            client_->connect();
        emit connected();
        ImageServerClient::Image image;
        auto next_check = Clock::now() + std::chrono::milliseconds(CHECK_INTERVAL_MS);
        for (;;) {
            client_->read_image(image);
            // The time the answer arrived: as near to the image as this side can tell.
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            reads_.fetch_add(1);
            // Decoded in place: the bytes stay the image's while decode() looks at them.
            const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(image.data()), int(image.size()));
            const TrendBuffer::Column column = TrendBuffer::decode(now, bytes, plan_);
            {
                std::lock_guard<std::mutex> hold(pending_lock_);
                // A tenth is dropped at once so the costly erase from the front runs once per 1000
                // columns: at 10000 pending, 1000 go and 9001 remain after the push.
                if (pending_.size() >= MAX_PENDING) {
                    pending_.erase(pending_.begin(), pending_.begin() + MAX_PENDING / 10);
                    dropped_.fetch_add(MAX_PENDING / 10);
                }
                pending_.push_back(column);
            }
            // The check runs between two reads, so its requests never interleave with an image
            // request on the socket.
            if (Clock::now() >= next_check) {
                client_->check();
                next_check = Clock::now() + std::chrono::milliseconds(CHECK_INTERVAL_MS);
            }
        }
    } catch (const ImageServerError &e) {
        kind = e.kind();
        detail = QString::fromLocal8Bit(e.what());
    } catch (const std::exception &e) {
        // Nothing else should throw here; whatever does ends the trace rather than the program.
        kind = ImageServerError::Kind::Garbage;
        detail = QString::fromLocal8Bit(e.what());
    }
    client_->close();
    running_.store(false);
    // Cancelled comes from stop(), which stays silent; every other end is reported.
    if (kind != ImageServerError::Kind::Cancelled)
        emit failed(kind, detail);
}
