// The discovery dialog: the controllers that announce their service on the local network, each
// marked with the saved connections that have its address; connect to one or save it.
#pragma once

#include "connection/OrvoSettings.h"
#include "connections/ServiceBrowser.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QPointer>

#include <memory>
#include <optional>

class AvahiSearchThread;
class QMenu;
class QTableWidgetItem;

namespace Ui {
class diag_search;
}

class AvahiSearch final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(AvahiSearch)

public:
    explicit AvahiSearch(QWidget *parent = nullptr);
    ~AvahiSearch() override;

    // Searches afresh and runs the dialog.
    int exec() override;

    // Where announcements come from; the system's Avahi daemon unless a test says otherwise.
    void set_browser_factory(ServiceBrowserFactory factory) { factory_ = std::move(factory); }

    // The results, read after Accepted: the record to connect with or to save (none when the
    // dialog was closed), and whether it is only to be saved.
    std::optional<OrvoSettings> connect_settings;
    bool just_save = false;

    QMenu *connect_menu() const { return men_connect_; }

    // The worker's announcements (connected in code; tests and benchmarks call them directly).
    void on_avahi_added(const QString &name, const QString &server, int port, const QString &type, const QString &ip);
    void on_avahi_removed(const QString &name, const QString &type);
    // Empties the table and starts a new worker; the old one is left to end on its own.
    void _restart_search();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void on_act_connect_triggered();
    void on_act_connect_ssh_triggered();
    void on_act_connect_xmlrpc_triggered();
    void on_act_copy_host_triggered();
    void on_act_copy_ip_triggered();
    void on_act_open_lumexa_triggered();
    void on_tb_orvo_cellDoubleClicked(int row, int column);
    void on_tb_orvo_currentCellChanged(int row, int column, int previous_row, int previous_column);
    void on_btn_connect_clicked();
    void on_btn_save_clicked();
    void on_btn_restart_clicked();

private:
    // The two cells of one row.
    struct Row {
        QTableWidgetItem *name_cell;
        QTableWidgetItem *ip_cell;
    };

    // Announcements of a worker that was replaced by a restart are dropped.
    bool from_replaced_worker() const;
    void update_row(const Row &row, const QString &server, int port, const QString &ip);
    // A sorted table sorts all its rows again at each change of a cell: during a burst of
    // announcements sorting waits, and the table is sorted once when the burst has been handled.
    void hold_sorting();
    void release_sorting();
    void on_responder_available(bool available);
    // The name cell of the selected row; null when no row is selected.
    QTableWidgetItem *selected_name_cell() const;
    std::optional<OrvoSettings> record_of(const QTableWidgetItem &name_cell) const;
    // Stores a new record for the selected row and closes the dialog to connect with it.
    void connect_new(bool ssh_tunnel);
    void show_row_menu(const QPoint &pos);

    std::unique_ptr<Ui::diag_search> ui_;
    ServiceBrowserFactory factory_;
    QPointer<AvahiSearchThread> worker_;
    QList<QPointer<AvahiSearchThread>> workers_;  // every worker that may still run
    QMenu *men_connect_ = nullptr;
    QMenu *men_row_ = nullptr;
    // The saved connections as they were when the search started, by their case-folded address.
    QHash<QString, QList<OrvoSettings>> saved_;
    // The rows of each instance.
    QHash<QString, QList<Row>> rows_;
    bool sorting_held_ = false;
    QString searching_text_;
};
