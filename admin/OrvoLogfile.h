// The log viewer: the service's log (left) and the PLC program's log (right), followed live
// while the window is shown.
#pragma once

#include "admin/DataThread.h"
#include "admin/LogPane.h"
#include "admin/LogPaneTools.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

class QPlainTextEdit;

namespace Ui {
class win_orvologfile;
}

class OrvoLogfile final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY(OrvoLogfile)

public:
    // `fetch` and `cycle_ms` go to every worker (see DataThread); empty: the connection manager.
    explicit OrvoLogfile(QWidget *parent = nullptr, DataThread::Fetch fetch = {}, int cycle_ms = DataThread::CYCLE_MS);
    ~OrvoLogfile() override;

    DataThread *worker() const { return data_thread_; }
    QPlainTextEdit *txt_app() const;
    QPlainTextEdit *txt_daemon() const;
    LogPaneTools *app_tools() const { return app_tools_; }
    LogPaneTools *daemon_tools() const { return daemon_tools_; }

    // Reactions to the connection manager and the worker (connected in the constructor).
    void on_cm_connection_established();
    void on_cm_connection_disconnecting();
    void on_line_logged(LogType log_type, bool success, const QString &text);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private slots:
    void on_btn_daemon_clicked();
    void on_btn_app_clicked();
    void on_cbx_stay_on_top_stateChanged(int state);
    void on_cbx_wrap_stateChanged(int state);

private:
    DataThread *new_worker();
    void show_piece(LogType log_type, bool success, const QString &text);
    void show_error(const QString &text);

    std::unique_ptr<Ui::win_orvologfile> ui_;
    DataThread::Fetch fetch_;
    const int cycle_ms_;
    QPointer<DataThread> data_thread_;
    std::unique_ptr<LogPane> daemon_pane_;
    std::unique_ptr<LogPane> app_pane_;
    LogPaneTools *daemon_tools_ = nullptr;
    LogPaneTools *app_tools_ = nullptr;
};
