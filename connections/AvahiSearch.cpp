/*
 * Runs the dialog that lists controllers announced over mDNS and turns the chosen one into a
 * connection record. Each search starts an AvahiSearchThread with the Avahi browser factory, and
 * signals from a replaced worker are dropped by their sender. An announcement is matched by
 * address against the saved records indexed in saved_, giving one row per matching record or a
 * single unsaved row; rows_ keeps each instance's rows so updates and removals find them. After
 * exec returns, the caller reads connect_settings and just_save.
 */
#include "connections/AvahiSearch.h"

#include "connection/HttpUrl.h"
#include "connection/SettingsStore.h"
#include "widgets/WidgetData.h"
#include "connections/Announcement.h"
#include "connections/AvahiSearchThread.h"
#include "widgets/PlainText.h"

#include "ui_diag_search.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLoggingCategory>
#include <QMenu>

namespace {
Q_LOGGING_CATEGORY(lc, "avahisearch")

const QString GEO_KEY = QStringLiteral("avahisearch/geo");
// Column widths are restored only when their count matches the table's, so a list saved for
// another layout is ignored.
const QString COLUMNS_KEY = QStringLiteral("avahisearch/column_sizes");

// The host name put on the clipboard: the short name on Windows, the full name elsewhere.
QString copied_host(const QTableWidgetItem &cell)
{
#ifdef Q_OS_WIN
    return cell.data(WidgetData::host_name).toString();
#else
    return cell.data(WidgetData::host_name_full).toString();
#endif
}

}  // namespace

AvahiSearch::AvahiSearch(QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::diag_search>()), factory_(make_avahi_browser)
{
    ui_->setupUi(this);
    // The label's designed text is kept so it can come back once the responder is available again.
    searching_text_ = ui_->lbl_search->text();
    ui_->lbl_search->setTextFormat(Qt::PlainText);
    ui_->lbl_search->setWordWrap(true);
    connect(ui_->btn_box, &QDialogButtonBox::rejected, this, &AvahiSearch::reject);
    connect(ui_->tb_orvo, &QWidget::customContextMenuRequested, this, &AvahiSearch::show_row_menu);
    // Names from A to Z until the user picks another order by a header.
    ui_->tb_orvo->sortByColumn(0, Qt::AscendingOrder);

    // Offered for a row without a saved record: a new connection over SSH or over XML-RPC.
    men_connect_ = new QMenu(this);
    men_connect_->setObjectName(QStringLiteral("men_connect"));
    men_connect_->addActions({ui_->act_connect_ssh, ui_->act_connect_xmlrpc});
    // Context menu of a row; show_row_menu hides whichever connect actions do not apply.
    men_row_ = new QMenu(this);
    men_row_->setObjectName(QStringLiteral("men_row"));
    men_row_->addActions({ui_->act_connect, ui_->act_connect_ssh, ui_->act_connect_xmlrpc});
    men_row_->addSeparator();
    men_row_->addAction(ui_->act_open_lumexa);
    men_row_->addSeparator();
    men_row_->addActions({ui_->act_copy_host, ui_->act_copy_ip});

    restoreGeometry(settings().value(GEO_KEY).toByteArray());
    const QVariantList widths = settings().value(COLUMNS_KEY).toList();
    if (widths.size() == ui_->tb_orvo->columnCount())
        for (int column = 0; column < widths.size(); ++column)
            ui_->tb_orvo->setColumnWidth(column, widths[column].toInt());
}

AvahiSearch::~AvahiSearch()
{
    // The workers end within one sleep step; none may outlive the dialog it reports to.
    for (const QPointer<AvahiSearchThread> &worker : std::as_const(workers_)) {
        // A finished worker has already deleted itself, leaving a null pointer.
        if (!worker)
            continue;
        // Interrupted, then waited for, because a QThread must not be destroyed while it runs.
        worker->requestInterruption();
        worker->wait();
        delete worker.data();
    }
}

int AvahiSearch::exec()
{
    // Clears the result of the previous run before the dialog shows again.
    connect_settings.reset();
    just_save = false;
    _restart_search();
    const int result = QDialog::exec();
    // The worker is interrupted but not waited for; it deletes itself when it finishes, and the
    // destructor waits for any still running.
    if (worker_)
        worker_->requestInterruption();
    return result;
}

void AvahiSearch::_restart_search()
{
    ui_->tb_orvo->setRowCount(0);
    rows_.clear();
    saved_.clear();
    // Saved records indexed by case-folded address; several records may share one address.
    for (const OrvoSettings &record : all_orvo_settings())
        saved_[record.address.toCaseFolded()].append(record);
    ui_->lbl_search->setText(searching_text_);
    // The old worker is only interrupted; its signals that still arrive are dropped because it is
    // no longer worker_.
    if (worker_)
        worker_->requestInterruption();
    auto *worker = new AvahiSearchThread(factory_, this);
    connect(worker, &AvahiSearchThread::added, this, &AvahiSearch::on_avahi_added);
    // An update takes the same path as an announcement: an instance already shown has its rows
    // updated.
    connect(worker, &AvahiSearchThread::updated, this, &AvahiSearch::on_avahi_added);
    connect(worker, &AvahiSearchThread::removed, this, &AvahiSearch::on_avahi_removed);
    connect(worker, &AvahiSearchThread::responder_available, this, &AvahiSearch::on_responder_available);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // Drops pointers to workers that have deleted themselves, so the list holds only live or
    // finishing workers.
    workers_.removeAll(QPointer<AvahiSearchThread>());
    workers_.append(worker);
    worker_ = worker;
    worker->start();
}

void AvahiSearch::on_btn_restart_clicked()
{
    _restart_search();
}

void AvahiSearch::closeEvent(QCloseEvent *event)
{
    // Saves geometry and column widths when the window closes; the constructor restores them.
    settings().setValue(GEO_KEY, saveGeometry());
    QVariantList widths;
    for (int column = 0; column < ui_->tb_orvo->columnCount(); ++column)
        widths.append(ui_->tb_orvo->columnWidth(column));
    settings().setValue(COLUMNS_KEY, widths);
    QDialog::closeEvent(event);
}

// ------------------------------------------------------------------ announcements

bool AvahiSearch::from_replaced_worker() const
{
    // Queued signals still carry their sender; a direct call (no sender) is always welcome.
    const QObject *from = sender();
    return from && from != worker_.data();
}

void AvahiSearch::on_responder_available(bool available)
{
    if (from_replaced_worker())
        return;
    ui_->lbl_search->setText(available ? searching_text_
                                       : tr("The mDNS service (Avahi daemon) does not run on this computer: Orvo devices "
                                            "cannot be found. The search begins as soon as it runs."));
}

void AvahiSearch::hold_sorting()
{
    QTableWidget &table = *ui_->tb_orvo;
    // Nothing to do when sorting is already held or the table's sorting is off.
    if (sorting_held_ || !table.isSortingEnabled())
        return;
    sorting_held_ = true;
    // With sorting on, setting the name cell could move its row before the address cell joins it,
    // leaving the two cells in different rows.
    table.setSortingEnabled(false);
    // Queued behind the announcements that are waiting already: the rest of the burst.
    QMetaObject::invokeMethod(this, &AvahiSearch::release_sorting, Qt::QueuedConnection);
}

void AvahiSearch::release_sorting()
{
    // Acts once per hold; a second queued call finds nothing held.
    if (!std::exchange(sorting_held_, false))
        return;
    // Sorts by the column and order the header shows.
    ui_->tb_orvo->setSortingEnabled(true);
}

void AvahiSearch::on_avahi_added(const QString &name, const QString &server, int port, const QString &, const QString &ip)
{
    if (from_replaced_worker())
        return;
    // Rows and new records need an address, so an announcement without one shows nothing.
    if (ip.isEmpty()) {
        qCDebug(lc, "Ignoring the announcement of %s without an address", qUtf8Printable(name));
        return;
    }
    hold_sorting();
    // rows_ is keyed by instance name: a repeated or updated announcement changes its rows in
    // place.
    auto existing = rows_.constFind(name);
    if (existing != rows_.cend()) {
        for (const Row &row : *existing)
            update_row(row, server, port, ip);
        return;
    }
    QList<std::optional<OrvoSettings>> matches;
    // Every saved record with the announced address gets a row of its own; two records for one
    // controller show as two rows under the same name.
    for (const OrvoSettings &record : saved_.value(ip.toCaseFolded()))
        matches.append(record);
    // No saved record: a single row that offers new connections.
    if (matches.isEmpty())
        matches.append(std::nullopt);

    // Created on first use and shared by every row.
    static const QIcon icon(QStringLiteral(":/main/ico/cpu.ico"));
    QTableWidget &table = *ui_->tb_orvo;
    QList<Row> rows;
    for (const std::optional<OrvoSettings> &record : std::as_const(matches)) {
        // Filled before they join the table: a cell in a table finds its own place at each change.
        Row row{new QTableWidgetItem(icon, name), new QTableWidgetItem()};
        row.name_cell->setData(WidgetData::object_name, name);
        if (record)
            row.name_cell->setData(WidgetData::orvo_settings, QVariant::fromValue(*record));
        update_row(row, server, port, ip);
        // Sorting is held, so the new row stays at the end while both cells go in.
        const int at = table.rowCount();
        table.insertRow(at);
        table.setItem(at, 0, row.name_cell);
        table.setItem(at, 1, row.ip_cell);
        rows.append(row);
    }
    // All rows of one instance, kept so updates and removals reach each of them.
    rows_.insert(name, rows);
}

void AvahiSearch::update_row(const Row &row, const QString &server, int port, const QString &ip)
{
    QTableWidgetItem &cell = *row.name_cell;
    // host_names drops the server name's trailing point and cuts the short name at its first
    // point.
    const Announcement::HostNames hosts = Announcement::host_names(server);
    cell.setData(WidgetData::address, ip);
    cell.setData(WidgetData::port, port);
    cell.setData(WidgetData::host_name_full, hosts.full);
    cell.setData(WidgetData::host_name, hosts.short_);
    // The label is rebuilt on each update, so a changed host name shows.
    const QString text = Announcement::row_label(record_of(cell), hosts.short_, cell.data(WidgetData::object_name).toString(),
                                                 tr(" over SSH"));
    cell.setText(text);
    // Tool tips show rich text, and this one is the network's: it must show as it is.
    const QString tip = PlainText::tool_tip(text);
    cell.setToolTip(tip);
    row.ip_cell->setText(ip);
    row.ip_cell->setToolTip(tip);
}

void AvahiSearch::on_avahi_removed(const QString &name, const QString &)
{
    if (from_replaced_worker())
        return;
    // Each row's position is asked just before its removal, since sorting and earlier removals
    // move rows; an unknown name removes nothing.
    for (const Row &row : rows_.take(name))
        ui_->tb_orvo->removeRow(row.name_cell->row());
}

// ------------------------------------------------------------------ rows and actions

std::optional<OrvoSettings> AvahiSearch::record_of(const QTableWidgetItem &cell) const
{
    const QVariant value = cell.data(WidgetData::orvo_settings);
    // Rows without a saved record hold no such data, which reads as no record.
    if (!value.canConvert<OrvoSettings>())
        return std::nullopt;
    return value.value<OrvoSettings>();
}

QTableWidgetItem *AvahiSearch::selected_name_cell() const
{
    const QList<QTableWidgetSelectionRange> ranges = ui_->tb_orvo->selectedRanges();
    if (ranges.isEmpty())
        return nullptr;
    // The data lives on the name cell in column 0, whichever cell of the row is selected.
    return ui_->tb_orvo->item(ranges.first().topRow(), 0);
}

void AvahiSearch::on_tb_orvo_currentCellChanged(int row, int, int, int)
{
    // row is -1 when no cell is current, as after the table is cleared.
    ui_->btn_connect->setEnabled(row >= 0);
    ui_->btn_save->setEnabled(row >= 0);
}

void AvahiSearch::on_tb_orvo_cellDoubleClicked(int row, int)
{
    QTableWidgetItem *cell = ui_->tb_orvo->item(row, 0);
    if (!cell)
        return;
    // A saved record connects at once; otherwise the user picks SSH or XML-RPC from a menu at the
    // pointer.
    if (record_of(*cell))
        ui_->act_connect->trigger();
    else
        men_connect_->popup(QCursor::pos());
}

void AvahiSearch::on_btn_connect_clicked()
{
    QTableWidgetItem *cell = selected_name_cell();
    if (!cell)
        return;
    // As on a double click, with the choice menu opening just below the button.
    if (record_of(*cell))
        ui_->act_connect->trigger();
    else
        men_connect_->popup(ui_->btn_connect->mapToGlobal(QPoint(0, ui_->btn_connect->height())));
}

void AvahiSearch::show_row_menu(const QPoint &pos)
{
    QTableWidgetItem *cell = selected_name_cell();
    // Only a click on a cell opens the menu, and it acts on the selected row.
    if (!cell || !ui_->tb_orvo->itemAt(pos))
        return;
    const bool known = record_of(*cell).has_value();
    // Known rows connect with their record; other rows offer the two new kinds of connection.
    ui_->act_connect->setVisible(known);
    ui_->act_connect_ssh->setVisible(!known);
    ui_->act_connect_xmlrpc->setVisible(!known);
    men_row_->exec(ui_->tb_orvo->viewport()->mapToGlobal(pos));
    // The actions are shared with the buttons and men_connect_, so all are shown again once the
    // menu closes.
    for (QAction *action : {ui_->act_connect, ui_->act_connect_ssh, ui_->act_connect_xmlrpc})
        action->setVisible(true);
}

void AvahiSearch::on_btn_save_clicked()
{
    QTableWidgetItem *cell = selected_name_cell();
    if (!cell)
        return;
    // Also for a known row: the new record comes from the announcement, not from the saved one.
    connect_settings = Announcement::new_record(cell->data(WidgetData::host_name).toString(),
                                                cell->data(WidgetData::address).toString(),
                                                cell->data(WidgetData::port).toInt(), true);
    // just_save tells the caller the record is meant to be stored, not connected to; unlike
    // connect_new, nothing is saved here, and the record asks for an SSH tunnel.
    just_save = true;
    accept();
}

void AvahiSearch::on_act_connect_triggered()
{
    QTableWidgetItem *cell = selected_name_cell();
    if (!cell)
        return;
    // Rows without a saved record do nothing here; they go through connect_new.
    if (std::optional<OrvoSettings> record = record_of(*cell)) {
        connect_settings = record;
        accept();
    }
}

void AvahiSearch::connect_new(bool ssh_tunnel)
{
    QTableWidgetItem *cell = selected_name_cell();
    if (!cell)
        return;
    OrvoSettings record = Announcement::new_record(cell->data(WidgetData::host_name).toString(),
                                                   cell->data(WidgetData::address).toString(),
                                                   cell->data(WidgetData::port).toInt(), ssh_tunnel);
    // The new record is stored before the dialog closes, so it stays among the saved connections.
    record.save_settings();
    connect_settings = record;
    accept();
}

void AvahiSearch::on_act_connect_ssh_triggered()
{
    connect_new(true);
}

void AvahiSearch::on_act_connect_xmlrpc_triggered()
{
    connect_new(false);
}

void AvahiSearch::on_act_copy_host_triggered()
{
    if (QTableWidgetItem *cell = selected_name_cell())
        QGuiApplication::clipboard()->setText(copied_host(*cell));
}

void AvahiSearch::on_act_copy_ip_triggered()
{
    if (QTableWidgetItem *cell = selected_name_cell())
        QGuiApplication::clipboard()->setText(cell->data(WidgetData::address).toString());
}

void AvahiSearch::on_act_open_lumexa_triggered()
{
    QTableWidgetItem *cell = selected_name_cell();
    if (!cell)
        return;
#ifdef Q_OS_WIN
    const QString host = cell->data(WidgetData::address).toString();
#else
    const QString host = cell->data(WidgetData::host_name_full).toString();
#endif
    QUrl url = http_url(host);
    // A host name that is no plain DNS name is reached by its address instead.
    if (url.isEmpty())
        url = http_url(cell->data(WidgetData::address).toString());
    // Neither host name nor address gave a URL, so only a warning is logged.
    if (url.isEmpty())
        qCWarning(lc, "Cannot open the web page of %s", qUtf8Printable(host));
    else
        QDesktopServices::openUrl(url);
}
