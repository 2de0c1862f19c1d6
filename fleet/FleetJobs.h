// Runs one job of several calls on each of many controllers (an upload, a download, fetching
// the logs), a few controllers at a time on threads of its own; a failure on one never stops
// the others. FleetBatch is the lighter kin for single calls, on one thread.
#pragma once

#include "fleet/FleetBatch.h"

#include <QList>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>

class FleetJobs final {
public:
    struct Outcome {
        bool ok = false;
        bool unreachable = false;  // the controller could not be reached at all
        QString reason;            // why it failed, for people
    };
    // Runs on one of the worker threads; may throw (a TransportError counts as not reachable).
    // `cancel` is set when the user stops the batch: a long job ends early.
    using Job = std::function<Outcome(ServerProxy &proxy, const OrvoSettings &record, const std::atomic<bool> *cancel)>;

    // Each controller's job sends its calls one after another; this many controllers run at a time.
    static constexpr int DEFAULT_THREADS = 8;

    explicit FleetJobs(FleetBatch::ProxyFactory proxies, int threads = DEFAULT_THREADS);

    // Makes the proxies on the calling thread (SSH tunnels open one after the other), then runs
    // `job` for each controller. Progress is told under a lock, from the worker threads. Returns
    // one result per record, in order; controllers not begun when cancelled end as failed.
    QVector<BatchResult> run(const QList<OrvoSettings> &records, const Job &job, const FleetBatch::Progress &progress = {},
                             const std::atomic<bool> *cancel = nullptr);

private:
    FleetBatch::ProxyFactory proxies_;
    int threads_;
};
