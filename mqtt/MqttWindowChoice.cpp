// The view's choice of values for a trend or a watch table: several IO rows selected, then the
// tree's context menu.
#include "mqtt/MqttWindow.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QTreeView>

void MqttWindow::build_choice_actions()
{
    tre_values->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tre_values->setSelectionBehavior(QAbstractItemView::SelectRows);
    act_add_to_trend = new QAction(tr("Add to &trend"), this);
    act_add_to_trend->setObjectName(QStringLiteral("act_add_to_trend"));
    act_add_to_watch_table = new QAction(tr("Add to &watch table"), this);
    act_add_to_watch_table->setObjectName(QStringLiteral("act_add_to_watch_table"));
    tre_values->setContextMenuPolicy(Qt::ActionsContextMenu);
    tre_values->addAction(act_add_to_trend);
    tre_values->addAction(act_add_to_watch_table);
    connect(act_add_to_trend, &QAction::triggered, this, [this] {
        if (const QVector<MqttIoRef> ios = chosen_ios(); !ios.isEmpty())
            emit add_to_trend_requested(ios);
    });
    connect(act_add_to_watch_table, &QAction::triggered, this, [this] {
        if (const QVector<MqttIoRef> ios = chosen_ios(); !ios.isEmpty())
            emit add_to_watch_table_requested(ios);
    });
    connect(tre_values->selectionModel(), &QItemSelectionModel::selectionChanged, this, &MqttWindow::choice_changed);
    // A new batch may add rows, never remove chosen ones: a reset (other base topics) may.
    connect(&model_, &QAbstractItemModel::modelReset, this, &MqttWindow::choice_changed);
    choice_changed();
}

void MqttWindow::choice_changed()
{
    const bool any = !chosen_ios().isEmpty();
    act_add_to_trend->setEnabled(any);
    act_add_to_watch_table->setEnabled(any);
}

QVector<MqttIoRef> MqttWindow::chosen_ios() const
{
    QModelIndexList rows = tre_values->selectionModel()->selectedRows(MqttTreeModel::NameColumn);
    // In the tree's order, not in the order of clicking.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) {
        return a.parent().row() != b.parent().row() ? a.parent().row() < b.parent().row() : a.row() < b.row();
    });
    QVector<MqttIoRef> ios;
    for (const QModelIndex &row : qAsConst(rows)) {
        const QString io = row.data(MqttTreeModel::IoRole).toString();
        if (!io.isEmpty())
            ios.append({row.data(MqttTreeModel::BaseRole).toString(), io});
    }
    return ios;
}
