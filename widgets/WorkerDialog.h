// Modal progress dialog of a BackgroundWorker: starts it, shows its progress and status, and
// offers a cooperative Cancel. It ends only when the worker has ended.
#pragma once

#include <QDialog>

#include <memory>

class BackgroundWorker;
class QAbstractButton;

namespace Ui {
class diag_backgroundworker;
}

class WorkerDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(WorkerDialog)

public:
    WorkerDialog(BackgroundWorker *worker_thread, QWidget *parent = nullptr);
    ~WorkerDialog() override;

    void set_can_cancel(bool can_cancel);

    // Starts the worker, then runs the modal loop.
    int exec() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void on_btn_box_clicked(QAbstractButton *button);

private:
    void worker_finished();

    std::unique_ptr<Ui::diag_backgroundworker> ui_;
    BackgroundWorker *_th;
    bool _canceled = false;
};
