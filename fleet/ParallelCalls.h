// Many XML-RPC exchanges at once, each on its own transport (its own controller), driven by one
// libcurl multi handle on the calling thread: a bounded number in flight, no thread per controller.
#pragma once

#include <QByteArray>
#include <QVector>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class HttpTransport;
class RemoteError;

class ParallelCalls final {
public:
    // At most `max_in_flight` exchanges run at the same time; the rest wait for a free place.
    explicit ParallelCalls(int max_in_flight);
    ~ParallelCalls();
    ParallelCalls(const ParallelCalls &) = delete;
    ParallelCalls &operator=(const ParallelCalls &) = delete;

    struct Request {
        HttpTransport *transport;  // used by this exchange alone until it is done
        QByteArray body;
    };
    // One finished exchange: the answer, or the failure (never both); `elapsed` from the start
    // of its own exchange, not of the whole run.
    struct Outcome {
        int index = 0;
        QByteArray answer;
        std::shared_ptr<const RemoteError> error;
        std::chrono::microseconds elapsed{0};
    };
    using Done = std::function<void(const Outcome &outcome)>;

    // Runs every request and calls `done` once for each, on this thread, as it finishes. Each
    // exchange is bounded by its own transport's timeout and deadline, so one peer that hangs
    // or drips holds only its own place. When `cancel` becomes true the exchanges still open
    // end at once and report a TransportError of kind "Cancelled". Never throws from a request.
    void run(const QVector<Request> &requests, const Done &done, const std::atomic<bool> *cancel = nullptr);

    int max_in_flight() const { return max_in_flight_; }

private:
    struct Multi;
    std::unique_ptr<Multi> multi_;
    int max_in_flight_;
};
