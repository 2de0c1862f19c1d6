// The watch table's rows of values received through an MQTT broker.
#include "watch/WatchTableModel.h"

#include "connection/PlainTextTip.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>

#include <algorithm>

// now_ms is recorded as the time ages count to even when no row takes a value, because the age
// column is reported for every row at the end.
void WatchTableModel::take_broker_values(const QVector<BrokerValue> &values, qint64 now_ms)
{
    now_ms_ = now_ms;
    if (rows_.isEmpty())
        return;
    // A batch may hold the values of a thousand controllers, of which a list shows a few.
    QMultiHash<std::pair<QString, QString>, int> row_of;
    // Maps each (base topic, IO) pair to every row that shows it. A list may hold the same pair
    // twice, so values() can give several rows, and each is updated and reported on its own.
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i].saved.from_broker())
            row_of.insert({rows_[i].saved.base_topic, rows_[i].saved.io}, i);
    // Without broker rows nothing in the batch is shown, and the age column is left alone.
    if (row_of.isEmpty())
        return;
    for (const BrokerValue &value : values)
        for (int row : row_of.values({value.base_topic, value.io})) {
            take_broker_value(rows_[row], value);
            emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
        }
    emit dataChanged(index(0, AgeColumn), index(rows_.size() - 1, AgeColumn), {Qt::DisplayRole});
}

void WatchTableModel::take_broker_value(Row &row, const BrokerValue &value)
{
    // changed_ms moves only when the text differs, or on the first value a row ever gets. A
    // repeated equal payload refreshes received_ms and the stale flag but keeps the age counting
    // from the last change.
    if (row.text != value.text || row.changed_ms < 0)
        row.changed_ms = value.received_ms;
    row.text = value.text;
    row.received_ms = value.received_ms;
    row.broker_stale = value.stale;
}

void WatchTableModel::set_broker_stale()
{
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i].saved.from_broker() && rows_[i].received_ms >= 0 && !rows_[i].broker_stale) {
            rows_[i].broker_stale = true;
            emit dataChanged(index(i, 0), index(i, ColumnCount - 1));
        }
}

bool WatchTableModel::has_broker_row(const QString &base_topic, const QString &io) const
{
    // Matches on the saved pair alone. A row of the connected controller has an empty base topic,
    // so it matches only when the base_topic asked for is empty too.
    return std::any_of(rows_.begin(), rows_.end(),
                       [&](const Row &row) { return row.saved.base_topic == base_topic && row.saved.io == io; });
}

QVariant WatchTableModel::broker_data(const Row &row, int column, int role) const
{
    if (role == BrokerStaleRole)
        return row.broker_stale;
    // Broker rows report no write state and are never missing, so the view draws them like
    // ordinary present rows.
    if (role == WriteStateRole)
        return static_cast<int>(WriteState::None);
    if (role == MissingRole)
        return false;
    if (role == Qt::ToolTipRole && column == ValueColumn) {
        QString tip = tr("Received through the MQTT broker. Set outputs in the MQTT view, which asks before it sends the value.");
        // Once a value has arrived, its receive time is put before the general text. While stale,
        // the sentence says the value arrived before the broker was lost.
        if (row.received_ms >= 0) {
            const QString at = QLocale().toString(QDateTime::fromMSecsSinceEpoch(row.received_ms).time(), QLocale::LongFormat);
            tip = (row.broker_stale ? tr("Received at %1, before the connection to the broker was lost.")
                                    : tr("Received at %1.")).arg(at) + QLatin1Char(' ') + tip;
        }
        return PlainText::wrapping_tool_tip(tip);
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (column) {
    case DeviceColumn:
        return row.saved.base_topic;
    case NameColumn:
        return row.saved.io;
    case KindColumn:
        return tr("MQTT");
    case ValueColumn:
        return row.text;
    case AgeColumn:
        // Empty until a first value arrives, and empty for EditRole so an editor never receives
        // the age text.
        if (row.changed_ms < 0 || role == Qt::EditRole)
            return {};
        return age_text(std::max<qint64>(0, now_ms_ - row.changed_ms));
    case CommentColumn:
        return row.saved.comment;
    }
    return {};
}
