/*
 * Runs the log window. Two LogPanes, each with its LogPaneTools, show the service's log and the
 * program's log, fed by a DataThread worker that emits pieces and errors. Each established
 * connection gets a new worker; the old one is stopped, cut off from this window and deleted
 * later, and any of its pieces still queued are dropped by comparing sender() with data_thread_.
 * The worker is paused while the window is hidden and resumed while it is shown, and each shown
 * piece is acknowledged with piece_shown. Window geometry and the stay-on-top and wrap choices
 * persist through the settings.
 */
#include "admin/OrvoLogfile.h"

#include "connection/ConnectionManager.h"
#include "connection/SettingsStore.h"

#include "ui_win_orvologfile.h"

#include <QCloseEvent>

namespace {

// Settings keys under which the window keeps its geometry and check box states.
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
    // The tools are children of this window, so Qt deletes them; the panes are owned by
    // unique_ptr.
    daemon_tools_ = new LogPaneTools({ui_->wid_daemon, ui_->txt_daemon, ui_->cbx_daemon_follow, ui_->btn_daemon_errors,
                                      ui_->btn_daemon_warnings, ui_->lbl_daemon_dropped, ui_->btn_daemon_new_lines,
                                      ui_->wid_daemon_find, ui_->txt_daemon_find, ui_->btn_daemon_regex, ui_->btn_daemon_case,
                                      ui_->btn_daemon_previous, ui_->btn_daemon_next, ui_->lbl_daemon_matches,
                                      ui_->btn_daemon_find_close, ui_->cbb_daemon_filter, ui_->btn_daemon_levels,
                                      ui_->txt_daemon_time},
                                     this);
    app_tools_ = new LogPaneTools({ui_->wid_app, ui_->txt_app, ui_->cbx_app_follow, ui_->btn_app_errors, ui_->btn_app_warnings,
                                   ui_->lbl_app_dropped, ui_->btn_app_new_lines, ui_->wid_app_find, ui_->txt_app_find,
                                   ui_->btn_app_regex, ui_->btn_app_case, ui_->btn_app_previous, ui_->btn_app_next,
                                   ui_->lbl_app_matches, ui_->btn_app_find_close, ui_->cbb_app_filter, ui_->btn_app_levels,
                                   ui_->txt_app_time},
                                  this);
    // The first worker is created but not started; it is only started by a later
    // connection_established, which replaces it.
    data_thread_ = new_worker();

    connect(&cm(), &ConnectionManager::connection_established, this, &OrvoLogfile::on_cm_connection_established);
    // Stopped before the connection goes, so the worker never reports the disconnection as a
    // failure; a disconnection from another thread is handed to this one.
    connect(
        &cm(), &ConnectionManager::connection_disconnecting, this,
        [this] {
            // A disconnection on this window's thread stops the worker at once; from another
            // thread it is queued, because the worker belongs to this thread.
            if (QThread::currentThread() == thread())
                on_cm_connection_disconnecting();
            else
                QMetaObject::invokeMethod(this, &OrvoLogfile::on_cm_connection_disconnecting, Qt::QueuedConnection);
        },
        Qt::DirectConnection);

    restoreGeometry(settings().value(KEY_GEO).toByteArray());
    // Through the by-name slots that setupUi connects, a stored value that differs from the box's
    // initial state also applies the window flag or the wrap mode.
    ui_->cbx_stay_on_top->setChecked(settings().value(KEY_STAY_ON_TOP, false).toBool());
    ui_->cbx_wrap->setChecked(settings().value(KEY_WRAP, false).toBool());
}

OrvoLogfile::~OrvoLogfile()
{
    // The worker is a child of this window and is deleted with it; stopping it first ends its
    // fetching.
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
    // With flow control on, on_line_logged answers every piece with piece_shown.
    worker->set_flow_control(true);
    connect(worker, &DataThread::error_detected, this, &OrvoLogfile::show_error);
    connect(worker, &DataThread::line_logged, this, &OrvoLogfile::on_line_logged);
    return worker;
}

void OrvoLogfile::on_cm_connection_established()
{
    // Both panes and their tools are emptied before the new worker starts, so lines of two
    // connections never mix.
    daemon_pane_->clear();
    app_pane_->clear();
    daemon_tools_->reset();
    app_tools_->reset();
    if (data_thread_) {
        data_thread_->stop();
        // Pieces of the old connection still queued for this window go with their sender.
        data_thread_->disconnect(this);
        // deleteLater lets the worker go once control returns to the event loop, not in the middle
        // of this handler.
        data_thread_->deleteLater();
    }
    data_thread_ = new_worker();
    data_thread_->start();
    // A hidden window leaves the new worker unresumed; showEvent resumes it later.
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
    // Every accepted piece is acknowledged, including failures and empty texts that showed
    // nothing.
    if (data_thread_)
        data_thread_->piece_shown();
}

void OrvoLogfile::show_error(const QString &text)
{
    if (sender() && sender() != data_thread_)
        return;
    // The first failure of a series replaces the service log's pane, whichever log failed.
    daemon_pane_->show_message(text);
    daemon_tools_->message_shown();
}

void OrvoLogfile::show_piece(LogType log_type, bool success, const QString &text)
{
    LogPane *pane = nullptr;
    LogPaneTools *tools = nullptr;
    // A log type other than these two is dropped without an acknowledgement here; on_line_logged
    // still sends one.
    if (log_type == LogType::APP) {
        pane = app_pane_.get();
        tools = app_tools_;
    } else if (log_type == LogType::DAEMON) {
        pane = daemon_pane_.get();
        tools = daemon_tools_;
    } else {
        return;
    }

    if (!success) {
        // A failed fetch replaces the pane's text with this message, and the tools are told so.
        pane->show_message(tr("Cannot access log file on Orvo."));
        tools->message_shown();
        return;
    }
    // An empty successful piece leaves the pane and the tools untouched.
    if (text.isEmpty())
        return;
    // The tools follow the end, or keep the place of someone reading older lines.
    const LogPaneTools::Arrival arrival = tools->before_append();
    pane->append(text);
    tools->after_append(arrival);
}

void OrvoLogfile::on_btn_daemon_clicked()
{
    daemon_pane_->clear();
    // The tools are told the pane was emptied, so their state matches the empty text.
    daemon_tools_->cleared();
}

void OrvoLogfile::on_btn_app_clicked()
{
    app_pane_->clear();
    app_tools_->cleared();
}

void OrvoLogfile::on_cbx_stay_on_top_stateChanged(int state)
{
    // Visibility is read before setWindowFlag, which hides the window.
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
    // Wrapping is saved at once; stay-on-top and geometry are saved only on close.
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
    // Showing resumes the worker, and hideEvent pauses it, so logs are fetched only while the
    // window can be seen.
    if (data_thread_)
        data_thread_->resume();
}

void OrvoLogfile::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    if (data_thread_)
        data_thread_->pause();
}
