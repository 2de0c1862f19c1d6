/*
 * Runs a job of several calls on each record across worker threads. Proxies are first made one by
 * one on the calling thread; a record whose proxy fails ends at once as failed and unreachable.
 * Then the calling thread and up to threads_ - 1 extra threads take record indices from a shared
 * atomic counter, so each index goes to one thread, which alone writes that element of results.
 * Progress calls are serialized by a mutex, and run returns only after every extra thread is
 * joined.
 */
#include "fleet/FleetJobs.h"

#include "connection/RemoteError.h"
#include "connection/ServerProxy.h"

#include <QCoreApplication>

#include <mutex>
#include <thread>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("FleetJobs", text);
}

}  // namespace

FleetJobs::FleetJobs(FleetBatch::ProxyFactory proxies, int threads) : proxies_(std::move(proxies)), threads_(std::max(1, threads)) {}

QVector<BatchResult> FleetJobs::run(const QList<OrvoSettings> &records, const Job &job, const FleetBatch::Progress &progress,
                                    const std::atomic<bool> *cancel)
{
    std::mutex lock;  // guards the progress calls
    auto tell = [&](int i, const BatchResult &result) {
        if (!progress)
            return;
        const std::lock_guard<std::mutex> guard(lock);
        progress(i, result);
    };
    auto cancelled = [cancel] { return cancel && cancel->load(); };

    QVector<BatchResult> results;
    std::vector<std::unique_ptr<ServerProxy>> proxies;
    for (int i = 0; i < records.size(); ++i) {
        BatchResult result;
        result.id = records[i].internal_id;
        result.name = records[i].name;
        result.folder = records[i].folder;
        std::unique_ptr<ServerProxy> proxy;
        try {
            if (cancelled())
                throw std::runtime_error(tr("Cancelled").toStdString());
            proxy = proxies_(records[i]);
        } catch (const std::exception &e) {
            result.state = BatchResult::State::failed;
            result.unreachable = true;
            result.reason = QString::fromUtf8(e.what());
        }
        // A null proxy is kept for a failed record so proxies[i] stays aligned with records[i].
        proxies.push_back(std::move(proxy));
        results.append(result);
        if (result.state == BatchResult::State::failed)
            tell(i, result);
    }

    std::atomic<int> next{0};
    auto work = [&] {
        // next++ is an atomic fetch-and-add, so no two threads get the same index; a thread stops
        // once the index it takes is past the end.
        for (int i = next++; i < results.size(); i = next++) {
            BatchResult &result = results[i];
            if (result.state == BatchResult::State::failed)
                continue;
            // A controller not begun when cancel is set fails with reason Cancelled but is not
            // marked unreachable.
            if (cancelled()) {
                result.state = BatchResult::State::failed;
                result.reason = tr("Cancelled");
                tell(i, result);
                continue;
            }
            result.state = BatchResult::State::running;
            tell(i, result);
            Outcome outcome;
            try {
                outcome = job(*proxies[size_t(i)], records[i], cancel);
            } catch (const TransportError &e) {
                outcome = {false, true, e.happened()};
            } catch (const RemoteError &e) {
                outcome = {false, false, e.happened()};
            } catch (const std::exception &e) {
                // Nothing may leave a worker thread.
                outcome = {false, false, QString::fromUtf8(e.what())};
            }
            result.state = outcome.ok ? BatchResult::State::done : BatchResult::State::failed;
            // unreachable is kept only on failure, so a job returning ok with unreachable set
            // still ends as plain done.
            result.unreachable = !outcome.ok && outcome.unreachable;
            result.reason = outcome.ok ? QString() : outcome.reason;
            tell(i, result);
        }
    };
    std::vector<std::thread> threads;
    // Example: threads_ 8 and 3 records start 2 extra threads plus the calling one; with no
    // records count is 0 and work returns at once.
    const int count = std::min(threads_, int(results.size()));
    for (int t = 1; t < count; ++t)
        threads.emplace_back(work);
    work();
    for (std::thread &thread : threads)
        thread.join();
    return results;
}
