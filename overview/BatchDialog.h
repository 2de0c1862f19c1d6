// The progress of one batch on many controllers: each controller's state (waiting, running,
// done, failed with its reason), cancel while it runs, and the result saved as CSV afterwards.
#pragma once

#include "connection/OrvoSettings.h"
#include "fleet/FleetBatch.h"
#include "fleet/FleetJobs.h"

#include <QDialog>
#include <QThread>
#include <QVector>

#include <functional>
#include <memory>

namespace Ui {
class diag_batch;
}
class BatchWorker;

class BatchDialog final : public QDialog {
    Q_OBJECT

public:
    explicit BatchDialog(QWidget *parent = nullptr);
    ~BatchDialog() override;

    // Asks first ("Start the program on 3 controllers?", naming them); runs the batch in a
    // modal progress view when the user agrees. False when the user declined.
    bool confirm_and_run(ProgramAction action, const QList<OrvoSettings> &records);
    // The same for a job of several calls per controller; `question` is the first line of the
    // confirmation, which then names the controllers.
    bool confirm_and_run(const QString &question, const QList<OrvoSettings> &records, const FleetJobs::Job &job);

    // Runs a job the user has already agreed to, under `first_line`, without asking again.
    void run(const QString &first_line, const QList<OrvoSettings> &records, const FleetJobs::Job &job);

    const QVector<BatchResult> &results() const { return results_; }

    static QString question(ProgramAction action, const QList<OrvoSettings> &records);
    // The first line, then the controllers' names, at most NAMES_SHOWN of them.
    static QString naming(const QString &first_line, const QList<OrvoSettings> &records);

private slots:
    void on_btn_cancel_clicked();
    void on_btn_close_clicked();
    void on_btn_save_csv_clicked();

protected:
    void reject() override;

private:
    // Asks, then shows the progress view while `launch` runs on the worker's thread.
    bool ask_and_run(const QString &question, const QList<OrvoSettings> &records,
                     const std::function<void(BatchWorker *worker)> &launch);
    // The progress view while `launch` runs; `first_line` names the batch.
    void show_and_run(const QString &first_line, const QList<OrvoSettings> &records,
                      const std::function<void(BatchWorker *worker)> &launch);
    void show_result(int index, const BatchResult &result);
    void finish(const QVector<BatchResult> &results);

    std::unique_ptr<Ui::diag_batch> ui_;
    QThread thread_;
    BatchWorker *worker_;  // lives on thread_
    QVector<BatchResult> results_;
    bool running_ = false;
};
