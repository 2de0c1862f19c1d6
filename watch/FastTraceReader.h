// The fast trace's reader: reads the whole process image from the controller's image server as
// fast as the server answers, on a thread of its own, stamps every read with its time, decodes
// the trend's IOs there and keeps the columns until the GUI thread takes them in a batch. The
// GUI thread never waits on the socket: `take` only swaps a vector under a lock.
//
// A timeout, a dropped connection, an answer out of protocol or a changed configuration ends the
// reading; `finished` says why. Once a second the reader checks the connection with a keep-alive
// and the configuration's hash, between two reads.
#pragma once

#include "watch/ImageServerClient.h"
#include "watch/TrendBuffer.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class FastTraceReader final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(FastTraceReader)

public:
    struct Target {
        QString host;
        int port = ImageServerClient::DEFAULT_PORT;
        int timeout_ms = 1000;
        // Where set, the connection comes from here instead of from host and port: a forward
        // through the SSH tunnel. Returns a connected stream socket, which the reader then owns,
        // or throws ImageServerError; runs on the reader's thread and returns early once
        // `cancelled` is set.
        using Opener = std::function<int(int timeout_ms, const std::atomic<bool> &cancelled)>;
        Opener open{};
    };
    // Columns waiting for the GUI thread, at most (about 2.7 MB): a GUI thread held up longer than
    // that loses the oldest, counted in dropped().
    static constexpr size_t MAX_PENDING = 10000;
    static constexpr int CHECK_INTERVAL_MS = 1000;

    FastTraceReader(const Target &target, std::vector<TrendBuffer::Trace> plan, QObject *parent = nullptr);
    ~FastTraceReader() override;  // stops and joins

    void start();
    // Ends the reading; returns when the thread has ended.
    void stop();
    bool running() const { return running_.load(); }

    // The columns read since the last call, oldest first.
    std::vector<TrendBuffer::Column> take();
    const std::vector<TrendBuffer::Trace> &plan() const { return plan_; }
    // Reads so far, and columns lost because the GUI thread did not take them in time.
    quint64 reads() const { return reads_.load(); }
    quint64 dropped() const { return dropped_.load(); }

signals:
    // The image server answered; columns come from now on.
    void connected();
    // The reading ended by itself: `kind` says why (Unreachable when it never started), `detail`
    // is the system's own text. Not emitted for stop().
    void failed(ImageServerError::Kind kind, const QString &detail);

private:
    void run();

    const Target target_;
    const std::vector<TrendBuffer::Trace> plan_;
    std::unique_ptr<ImageServerClient> client_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<quint64> reads_{0};
    std::atomic<quint64> dropped_{0};
    std::mutex pending_lock_;  // guards pending_
    std::vector<TrendBuffer::Column> pending_;
};

Q_DECLARE_METATYPE(ImageServerError::Kind)
