/*
 * Runs a program action or a job across saved controllers on the worker's thread. Each run opens
 * one SSH access, and the batch asks it for a proxy per record. Every per-controller update is
 * forwarded as changed, and the run ends with finished, also after a std::exception.
 */
#include "fleet/BatchWorker.h"

#include "connection/ServerProxy.h"
#include "fleet/SshAccess.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lc, "overview")
}  // namespace

void BatchWorker::run(ProgramAction action, const QList<OrvoSettings> &records)
{
    QVector<BatchResult> results;
    try {
        SshAccess ssh(SshAccess::Options::of_program());
        FleetBatch batch([&ssh](const OrvoSettings &record) { return ssh.proxy(record); });
        // cancel_ is passed by address, so a cancel() from another thread is seen while the batch
        // is running.
        results = batch.run(
            action, records, [this](int index, const BatchResult &result) { emit changed(index, result); }, &cancel_);
    } catch (const std::exception &e) {
        // Nothing may leave the thread: whatever did not finish has failed.
        qCWarning(lc, "Batch failed: %s", e.what());
    }
    // After an exception, results is never assigned and finished carries an empty list.
    emit finished(results);
}

void BatchWorker::run_jobs(const QList<OrvoSettings> &records, const FleetJobs::Job &job)
{
    QVector<BatchResult> results;
    try {
        SshAccess ssh(SshAccess::Options::of_program());
        FleetJobs jobs([&ssh](const OrvoSettings &record) { return ssh.proxy(record); });
        results = jobs.run(
            records, job, [this](int index, const BatchResult &result) { emit changed(index, result); }, &cancel_);
    } catch (const std::exception &e) {
        qCWarning(lc, "Batch failed: %s", e.what());
    }
    emit finished(results);
}
