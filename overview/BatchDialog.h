// The progress of one batch on many controllers: each controller's state (waiting, running,
// done, failed with its reason), cancel while it runs, and the result saved as CSV afterwards.
#pragma once

#include "connection/OrvoSettings.h"
#include "fleet/FleetBatch.h"

#include <QDialog>
#include <QThread>
#include <QVector>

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

    const QVector<BatchResult> &results() const { return results_; }

    static QString question(ProgramAction action, const QList<OrvoSettings> &records);

private slots:
    void on_btn_cancel_clicked();
    void on_btn_close_clicked();
    void on_btn_save_csv_clicked();

protected:
    void reject() override;

private:
    void show_result(int index, const BatchResult &result);
    void finish(const QVector<BatchResult> &results);

    std::unique_ptr<Ui::diag_batch> ui_;
    QThread thread_;
    BatchWorker *worker_;  // lives on thread_
    QVector<BatchResult> results_;
    bool running_ = false;
};
