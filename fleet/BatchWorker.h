// Runs one batch (FleetBatch or FleetJobs) on the thread this object lives on and reports each controller's
// changes through queued signals; SSH connections use their saved passwords.
#pragma once

#include "connection/OrvoSettings.h"
#include "fleet/FleetBatch.h"
#include "fleet/FleetJobs.h"

#include <QList>
#include <QObject>
#include <QVector>

#include <atomic>

class BatchWorker final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Safe from any thread: controllers not yet done end as failed, "Cancelled".
    void cancel() { cancel_ = true; }

public slots:
    void run(ProgramAction action, const QList<OrvoSettings> &records);

public:
    // A job of several calls on each controller (upload, download, logs), a few at a time.
    void run_jobs(const QList<OrvoSettings> &records, const FleetJobs::Job &job);

signals:
    void changed(int index, const BatchResult &result);
    void finished(const QVector<BatchResult> &results);

private:
    std::atomic<bool> cancel_{false};
};

Q_DECLARE_METATYPE(BatchResult)
Q_DECLARE_METATYPE(ProgramAction)
