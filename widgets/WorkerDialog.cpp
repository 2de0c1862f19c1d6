#include "widgets/WorkerDialog.h"

#include "widgets/BackgroundWorker.h"

#include "ui_diag_backgroundworker.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>

WorkerDialog::WorkerDialog(BackgroundWorker *worker_thread, QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::diag_backgroundworker>()), _th(worker_thread)
{
    ui_->setupUi(this);
    connect(_th, &QThread::finished, this, &WorkerDialog::worker_finished);
    connect(_th, &BackgroundWorker::steps_todo, ui_->pgb_status, &QProgressBar::setMaximum);
    connect(_th, &BackgroundWorker::steps_done, ui_->pgb_status, &QProgressBar::setValue);
    // Status messages name files of the controller and of this computer: plain text.
    ui_->lbl_status->setTextFormat(Qt::PlainText);
    connect(_th, &BackgroundWorker::status_message, ui_->lbl_status, &QLabel::setText);
}

WorkerDialog::~WorkerDialog() = default;

void WorkerDialog::set_can_cancel(bool can_cancel)
{
    ui_->btn_box->setEnabled(can_cancel);
}

int WorkerDialog::exec()
{
    _th->start();
    return QDialog::exec();
}

void WorkerDialog::on_btn_box_clicked(QAbstractButton *button)
{
    if (ui_->btn_box->buttonRole(button) != QDialogButtonBox::RejectRole)
        return;
    _th->requestInterruption();
    _canceled = true;
}

void WorkerDialog::worker_finished()
{
    if (_canceled)
        reject();
    else
        accept();
}

void WorkerDialog::closeEvent(QCloseEvent *event)
{
    // Only the end of the worker ends this dialog.
    event->ignore();
}

void WorkerDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape would reject the dialog behind the worker's back; it cancels like the button.
    if (event->key() == Qt::Key_Escape) {
        if (ui_->btn_box->isEnabled())
            on_btn_box_clicked(ui_->btn_box->button(QDialogButtonBox::Cancel));
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
