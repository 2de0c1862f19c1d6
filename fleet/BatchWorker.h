// Runs one batch (FleetBatch) on the thread this object lives on and reports each controller's
// changes through queued signals; SSH connections use their saved passwords.
#pragma once

#include "connection/OrvoSettings.h"
#include "fleet/FleetBatch.h"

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

signals:
    void changed(int index, const BatchResult &result);
    void finished(const QVector<BatchResult> &results);

private:
    std::atomic<bool> cancel_{false};
};

Q_DECLARE_METATYPE(BatchResult)
Q_DECLARE_METATYPE(ProgramAction)
