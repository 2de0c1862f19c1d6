// The overview of every saved controller: one row each, polled concurrently at an interval the
// user sets, only while the window is shown. Double-click connects the main window.
#pragma once

#include "connection/OrvoSettings.h"
#include "fleet/ControllerStatus.h"
#include "fleet/FleetBatch.h"

#include <QThread>
#include <QVector>
#include <QWidget>

#include <memory>

namespace Ui {
class win_overview;
}
class BatchDialog;
class FleetFilter;
class FleetPollWorker;
class FleetTableModel;
class QModelIndex;

class FleetOverview final : public QWidget {
    Q_OBJECT

public:
    explicit FleetOverview(QWidget *parent = nullptr);
    ~FleetOverview() override;

    // The counts line under the table, e.g. "12 controllers: 9 running, 2 stopped, 1 not reachable".
    static QString summary(const QVector<ControllerStatus> &statuses);

signals:
    void connect_requested(const OrvoSettings &record);

private slots:
    void on_txt_filter_textChanged(const QString &text);
    void on_cbb_state_currentIndexChanged(int index);
    void on_sbx_interval_valueChanged(int seconds);
    void on_cbx_ssh_toggled(bool on);
    void on_tb_overview_doubleClicked(const QModelIndex &index);
    void on_btn_start_clicked();
    void on_btn_stop_clicked();
    void on_btn_restart_clicked();
    void on_btn_upload_clicked();
    void on_btn_download_clicked();
    void on_btn_logs_clicked();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void start_polling();
    void stop_polling();
    void take_round(const QVector<ControllerStatus> &statuses);
    // Each column as wide as its widest text, its header's included.
    void fit_columns();
    // The records of the selected rows, in the table's order.
    QList<OrvoSettings> selected_records() const;
    void run_batch(ProgramAction action);
    // Asks for the folder that download and fetch logs fill; empty when the user cancelled.
    QString ask_target_folder(const QString &title);

    std::unique_ptr<Ui::win_overview> ui_;
    FleetTableModel *model_;
    FleetFilter *filter_;
    QThread thread_;
    FleetPollWorker *worker_;  // lives on thread_
    BatchDialog *diag_batch_;
    bool polling_ = false;
    bool columns_fitted_ = false;
};
