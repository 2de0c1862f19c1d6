// The watch table's entry for values received through an MQTT broker.
#include "watch/WatchTableWindow.h"

#include "ui_win_watchtable.h"

#include <QTableView>

bool WatchTableWindow::add_broker_io(const QString &base_topic, const QString &io,
                                     const std::optional<WatchTableModel::BrokerValue> &value)
{
    // A broker value needs a list to go into, so the first one creates it; the row always lands in
    // the current list.
    if (list_count() == 0)
        new_list();
    WatchTableModel *model = this->model(current_list());
    // A base topic and IO pair appears at most once per list; a duplicate is reported and not
    // added.
    if (model->has_broker_row(base_topic, io)) {
        show_message(tr("'%1' of %2 is in the list already.").arg(io, base_topic));
        return false;
    }
    if (model->rowCount() >= WatchList::MAX_ROWS) {
        show_message(tr("A list holds at most %1 rows.").arg(WatchList::MAX_ROWS));
        return false;
    }
    // The base topic also fills the device field, so the device column shows where the value came
    // from.
    WatchRow row;
    row.io = io;
    row.base_topic = base_topic;
    row.device = base_topic;
    model->add_row(row);
    // The new row gets its value at once, or an empty batch when none is known yet. The time
    // passed is the later of the last broker pass and the value's arrival: with the last pass at
    // 5000 and a value received at 4800, it is 5000.
    model->take_broker_values(value ? QVector<WatchTableModel::BrokerValue>{*value} : QVector<WatchTableModel::BrokerValue>{},
                              std::max(last_broker_ms_, value ? value->received_ms : 0));
    // Base topics are longer than device names.
    view(current_list())->resizeColumnToContents(WatchTableModel::DeviceColumn);
    // New rows go to the end, so scrolling there keeps the added row in view.
    view(current_list())->scrollToBottom();
    return true;
}

void WatchTableWindow::take_broker_values(const QVector<WatchTableModel::BrokerValue> &values, qint64 now_ms)
{
    // Kept so that a row added later by add_broker_io is judged against the same time.
    last_broker_ms_ = now_ms;
    for (int i = 0; i < list_count(); ++i)
        model(i)->take_broker_values(values, now_ms);
}

void WatchTableWindow::set_broker_stale()
{
    for (int i = 0; i < list_count(); ++i)
        model(i)->set_broker_stale();
}

QSet<QString> WatchTableWindow::broker_bases() const
{
    QSet<QString> bases;
    // Collected into a set, so a base topic watched in several lists or rows is returned once.
    for (int i = 0; i < list_count(); ++i)
        for (const WatchRow &row : model(i)->list().rows)
            if (row.from_broker())
                bases.insert(row.base_topic);
    return bases;
}

void WatchTableWindow::set_broker_only()
{
    // The typed entry is turned off, and its tool tip and placeholder say where broker values are
    // added instead.
    broker_only_ = true;
    const QString how = tr("Values through the broker are added in the MQTT view: select them, then \"Add to watch table\" in the menu.");
    for (QWidget *field : {static_cast<QWidget *>(ui_->le_add), static_cast<QWidget *>(ui_->btn_add)}) {
        field->setEnabled(false);
        field->setToolTip(how);
    }
    ui_->le_add->setPlaceholderText(how);
}
