#include "admin/OrvoLogfile.h"

#include "connection/ConnectionManager.h"
#include "connection/SettingsStore.h"

#include "ui_win_orvologfile.h"

#include <QCloseEvent>
#include <QScrollBar>

namespace {

const QString KEY_GEO = QStringLiteral("logfile/geo");
const QString KEY_STAY_ON_TOP = QStringLiteral("logfile/stay_on_top");
const QString KEY_WRAP = QStringLiteral("logfile/wrap");

}  // namespace

OrvoLogfile::OrvoLogfile(QWidget *parent, DataThread::Fetch fetch, int cycle_ms)
    : QMainWindow(parent), ui_(std::make_unique<Ui::win_orvologfile>()), fetch_(std::move(fetch)), cycle_ms_(cycle_ms)
{
    ui_->setupUi(this);
    daemon_pane_ = std::make_unique<LogPane>(ui_->txt_daemon);
    app_pane_ = std::make_unique<LogPane>(ui_->txt_app);
    data_thread_ = new_worker();

    connect(&cm(), &ConnectionManager::connection_established, this, &OrvoLogfile::on_cm_connection_established);
    // Stopped before the connection goes, so the worker never reports the disconnection as a
    // failure; a disconnection from another thread is handed to this one.
    connect(
        &cm(), &ConnectionManager::connection_disconnecting, this,
        [this] {
            if (QThread::currentThread() == thread())
                on_cm_connection_disconnecting();
            else
                QMetaObject::invokeMethod(this, &OrvoLogfile::on_cm_connection_disconnecting, Qt::QueuedConnection);
        },
        Qt::DirectConnection);

    restoreGeometry(settings().value(KEY_GEO).toByteArray());
    ui_->cbx_stay_on_top->setChecked(settings().value(KEY_STAY_ON_TOP, false).toBool());
    ui_->cbx_wrap->setChecked(settings().value(KEY_WRAP, false).toBool());
}

OrvoLogfile::~OrvoLogfile()
{
    if (data_thread_)
        data_thread_->stop();
}

QPlainTextEdit *OrvoLogfile::txt_app() const
{
    return ui_->txt_app;
}

QPlainTextEdit *OrvoLogfile::txt_daemon() const
{
    return ui_->txt_daemon;
}

DataThread *OrvoLogfile::new_worker()
{
    auto *worker = new DataThread(this, fetch_, cycle_ms_);
    worker->set_flow_control(true);
    connect(worker, &DataThread::error_detected, this, &OrvoLogfile::show_error);
    connect(worker, &DataThread::line_logged, this, &OrvoLogfile::on_line_logged);
    return worker;
}

void OrvoLogfile::on_cm_connection_established()
{
    daemon_pane_->clear();
    app_pane_->clear();
    if (data_thread_) {
        data_thread_->stop();
        // Pieces of the old connection still queued for this window go with their sender.
        data_thread_->disconnect(this);
        data_thread_->deleteLater();
    }
    data_thread_ = new_worker();
    data_thread_->start();
    if (isVisible())
        data_thread_->resume();
}

void OrvoLogfile::on_cm_connection_disconnecting()
{
    if (data_thread_)
        data_thread_->stop();
}

void OrvoLogfile::on_line_logged(LogType log_type, bool success, const QString &text)
{
    // A piece still queued from a replaced worker belongs to the old connection.
    if (sender() && sender() != data_thread_)
        return;
    show_piece(log_type, success, text);
    if (data_thread_)
        data_thread_->piece_shown();
}

void OrvoLogfile::show_error(const QString &text)
{
    if (sender() && sender() != data_thread_)
        return;
    // The first failure of a series replaces the service log's pane, whichever log failed.
    daemon_pane_->show_message(text);
}

void OrvoLogfile::show_piece(LogType log_type, bool success, const QString &text)
{
    QPlainTextEdit *view = nullptr;
    LogPane *pane = nullptr;
    if (log_type == LogType::APP) {
        view = ui_->txt_app;
        pane = app_pane_.get();
    } else if (log_type == LogType::DAEMON) {
        view = ui_->txt_daemon;
        pane = daemon_pane_.get();
    } else {
        return;
    }

    if (!success) {
        pane->show_message(tr("Cannot access log file on Orvo."));
        return;
    }
    if (text.isEmpty())
        return;
    QScrollBar *bar = view->verticalScrollBar();
    const bool showed_end = bar->value() == bar->maximum();
    const int kept = bar->value();
    pane->append(text);
    // Someone reading older lines keeps their place.
    bar->setValue(showed_end ? bar->maximum() : kept);
}

void OrvoLogfile::on_btn_daemon_clicked()
{
    daemon_pane_->clear();
}

void OrvoLogfile::on_btn_app_clicked()
{
    app_pane_->clear();
}

void OrvoLogfile::on_cbx_stay_on_top_stateChanged(int state)
{
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, state == Qt::Checked);
    if (visible)
        show();  // changing the flags hides the window
}

void OrvoLogfile::on_cbx_wrap_stateChanged(int state)
{
    const auto mode = state == Qt::Checked ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap;
    ui_->txt_daemon->setLineWrapMode(mode);
    ui_->txt_app->setLineWrapMode(mode);
    settings().setValue(KEY_WRAP, state == Qt::Checked);
}

void OrvoLogfile::closeEvent(QCloseEvent *event)
{
    settings().setValue(KEY_GEO, saveGeometry());
    settings().setValue(KEY_STAY_ON_TOP, ui_->cbx_stay_on_top->isChecked());
    QMainWindow::closeEvent(event);
}

void OrvoLogfile::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (data_thread_)
        data_thread_->resume();
}

void OrvoLogfile::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    if (data_thread_)
        data_thread_->pause();
}
