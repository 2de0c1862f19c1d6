/*
 * Holds the rows of one watch list, with their place in the current configuration and their last
 * shown value, and presents them as a Qt table model. set_list and set_configuration reset the
 * model and resolve every row through WatchList::resolve. update then reads each present row's
 * value from a ProcessImage, decodes only changed bytes with ValueCodec and reports the changed
 * range. A value edit on an output is checked and converted here, marked pending and passed on
 * through write_requested; set_write_result and later passes settle that state. Broker rows share
 * rows_, but broker_data draws them.
 */
#include "watch/WatchTableModel.h"

#include "connection/PlainTextTip.h"

#include <algorithm>

WatchTableModel::WatchTableModel(QObject *parent) : QAbstractTableModel(parent) {}

void WatchTableModel::set_list(const WatchList &list)
{
    beginResetModel();
    list_name_ = list.name;
    rows_.clear();
    rows_.reserve(list.rows.size());
    for (const WatchRow &saved : list.rows) {
        Row row;
        row.saved = saved;
        resolve(row);
        rows_.append(row);
    }
    endResetModel();
}

void WatchTableModel::set_configuration(const DeviceList &devices, const IoDescriptionMap &inputs, const IoDescriptionMap &outputs)
{
    beginResetModel();
    devices_ = devices;
    inputs_ = inputs;
    outputs_ = outputs;
    for (Row &row : rows_)
        resolve(row);
    endResetModel();
}

void WatchTableModel::resolve(Row &row)
{
    if (row.saved.from_broker()) {
        // A broker row gets a ResolvedRow with no entry and its base topic as device. Its text,
        // times and stale flag are left untouched.
        row.at = WatchList::resolve({row.saved}, devices_, inputs_, outputs_).constFirst();
        return;  // its value comes from the broker and stays through a new configuration
    }
    // The row is resolved on its own by wrapping it in a one-element vector.
    row.at = WatchList::resolve({row.saved}, devices_, inputs_, outputs_).constFirst();
    // A row keeps the device it was last found on, for when its IO goes missing.
    if (!row.at.missing())
        row.saved.device = row.at.device;
    // A missing row gets default settings. A present one takes its settings from the entry, then
    // the saved format only where ValueCodec allows it for this IO. A refused format leaves
    // saved.format untouched, so list() still returns what the user chose.
    row.settings = row.at.missing() ? RowSettings() : RowSettings::from_entry(*row.at.entry);
    if (!row.at.missing() && ValueCodec::format_allowed(row.settings, row.saved.format))
        row.settings.format = row.saved.format;
    // The value state is cleared so the next update decodes afresh with the new settings.
    // changed_ms of -1 lets that first value start the age, and any pending write is dropped.
    row.image_value = QVariant();
    row.text.clear();
    row.changed_ms = -1;
    row.write = WriteState::None;
    row.written = QVariant();
}

WatchList WatchTableModel::list() const
{
    WatchList list;
    list.name = list_name_;
    list.rows.reserve(rows_.size());
    for (const Row &row : rows_)
        list.rows.append(row.saved);
    return list;
}

void WatchTableModel::add_row(const WatchRow &saved)
{
    // New rows always go at the end, with the insert notification around the append.
    beginInsertRows(QModelIndex(), rows_.size(), rows_.size());
    Row row;
    row.saved = saved;
    resolve(row);
    rows_.append(row);
    endInsertRows();
}

void WatchTableModel::remove_rows(int first, int count)
{
    // Requests that are out of range or empty are ignored without any notification.
    if (first < 0 || count <= 0 || first + count > rows_.size())
        return;
    beginRemoveRows(QModelIndex(), first, first + count - 1);
    rows_.remove(first, count);
    endRemoveRows();
}

bool WatchTableModel::format_allowed(int row, DisplayFormat format) const
{
    if (row < 0 || row >= rows_.size() || rows_[row].at.missing())
        return false;
    return ValueCodec::format_allowed(rows_[row].settings, format);
}

void WatchTableModel::set_format(int index, DisplayFormat format)
{
    // format_allowed also rejects an index out of range and a missing row.
    if (!format_allowed(index, format))
        return;
    Row &row = rows_[index];
    row.saved.format = format;
    row.settings.format = format;
    // The cached image value is decoded again at once, so the new format shows without waiting for
    // the next pass. Only the value cell is reported.
    if (row.image_value.isValid())
        row.text = ValueCodec::shown_text(row.settings, row.image_value);
    emit dataChanged(this->index(index, ValueColumn), this->index(index, ValueColumn));
}

int WatchTableModel::update(const ProcessImage &image, qint64 now_ms)
{
    int read = 0;
    now_ms_ = now_ms;
    // A successful pass ends staleness. was_stale makes this pass repaint every cell so the stale
    // look goes away.
    const bool was_stale = stale_;
    stale_ = false;
    int first = -1, last = -1;
    Row *const rows = rows_.data();  // detached once, not at every row
    for (int i = 0; i < rows_.size(); ++i) {
        Row &row = rows[i];
        if (row.at.missing())
            continue;
        QVariant value = image.value(*row.at.entry);
        ++read;
        // Equal bytes skip decoding, so a steady value costs only the comparison and keeps its
        // age.
        if (value == row.image_value)
            continue;  // the same bytes: nothing to decode
        const ValueCodec::Shown shown = ValueCodec::show(row.settings, value, row.saved.io);
        // Boolean results are shown as 1 or 0 rather than QVariant's true/false text.
        row.text = shown.value.userType() == QMetaType::Bool ? QString(shown.value.toBool() ? QLatin1Char('1') : QLatin1Char('0'))
                                                             : shown.value.toString();
        // The age restarts on a real change, and on the first value after resolve, when changed_ms
        // is -1.
        if (row.image_value.isValid() || row.changed_ms < 0)
            row.changed_ms = now_ms;
        row.image_value = std::move(value);
        // A pending write is settled once the image shows the written value; until then the row
        // stays pending.
        if (row.write == WriteState::Pending && row.image_value == row.written)
            row.write = WriteState::None;
        first = first < 0 ? i : first;
        last = i;
    }
    // Changed rows are reported as one range, from the first to the last and from Kind to Value,
    // rather than one signal per row.
    if (first >= 0)
        emit dataChanged(index(first, KindColumn), index(last, ValueColumn));
    // Ages grow on every pass, so the age column is reported for all rows, with DisplayRole only.
    if (!rows_.isEmpty())
        emit dataChanged(index(0, AgeColumn), index(rows_.size() - 1, AgeColumn), {Qt::DisplayRole});
    if (was_stale && !rows_.isEmpty())
        emit dataChanged(index(0, 0), index(rows_.size() - 1, ColumnCount - 1));
    return read;
}

void WatchTableModel::set_stale(bool stale)
{
    // A call with the current state emits nothing.
    if (stale_ == stale)
        return;
    stale_ = stale;
    if (!rows_.isEmpty())
        emit dataChanged(index(0, 0), index(rows_.size() - 1, ColumnCount - 1));
}

void WatchTableModel::set_write_result(const QString &io, bool written)
{
    for (int i = 0; i < rows_.size(); ++i) {
        Row &row = rows_[i];
        // Every row of that IO with a pending write is affected. On success it stays pending until
        // update sees the value; on failure it becomes Refused.
        if (row.saved.io != io || row.write != WriteState::Pending)
            continue;
        if (!written)
            row.write = WriteState::Refused;
        emit dataChanged(index(i, 0), index(i, ColumnCount - 1));
    }
}

int WatchTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows_.size();
}

int WatchTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString WatchTableModel::age_text(qint64 ms)
{
    // Examples: 400 ms gives 0.4 s, 12000 gives 12 s, 119999 gives 119 s, 300000 gives 5 min, just
    // under two hours gives 119 min, and 10800000 gives 3 h.
    if (ms < 10000)
        return tr("%1 s").arg(QString::number(ms / 1000.0, 'f', 1));
    if (ms < 120000)
        return tr("%1 s").arg(ms / 1000);
    if (ms < 2 * 3600000)
        return tr("%1 min").arg(ms / 60000);
    return tr("%1 h").arg(ms / 3600000);
}

QVariant WatchTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const Row &row = rows_[index.row()];
    // Broker rows are answered entirely by broker_data, before any of the roles below.
    if (row.saved.from_broker())
        return broker_data(row, index.column(), role);
    if (role == WriteStateRole)
        return static_cast<int>(row.write);
    if (role == MissingRole)
        return row.at.missing();
    if (role == Qt::ToolTipRole && row.at.missing())
        return PlainText::wrapping_tool_tip(tr("The I/O '%1' is not in the controller's configuration.").arg(row.saved.io));
    if (role == Qt::ToolTipRole && row.write == WriteState::Refused)
        return PlainText::wrapping_tool_tip(tr("The controller refused the value."));
    // CheckStateRole is answered only for a bit IO that already has a value, so other cells show
    // no check box.
    const bool bit = !row.at.missing() && row.settings.kind() == WidgetKind::CheckBox;
    if (role == Qt::CheckStateRole && index.column() == ValueColumn && bit && row.image_value.isValid())
        return row.image_value.toBool() ? Qt::Checked : Qt::Unchecked;
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (index.column()) {
    case DeviceColumn:
        // A missing IO shows the device it was last found on, which resolve keeps in saved.device.
        return row.at.missing() ? row.saved.device : row.at.device;
    case NameColumn:
        return row.saved.io;
    case KindColumn:
        if (row.at.missing())
            return tr("missing");
        return row.at.output ? tr("Output") : tr("Input");
    case ValueColumn:
        return row.text;
    case AgeColumn:
        if (row.changed_ms < 0 || role == Qt::EditRole)
            return {};
        return age_text(std::max<qint64>(0, now_ms_ - row.changed_ms));
    case CommentColumn:
        return row.saved.comment;
    }
    return {};
}

QVariant WatchTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case DeviceColumn:
        return tr("Device");
    case NameColumn:
        return tr("Name");
    case KindColumn:
        return tr("Kind");
    case ValueColumn:
        return tr("Value");
    case AgeColumn:
        return tr("Unchanged for");
    case CommentColumn:
        return tr("Comment");
    }
    return {};
}

Qt::ItemFlags WatchTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    const Row &row = rows_[index.row()];
    if (index.column() == CommentColumn)
        flags |= Qt::ItemIsEditable;
    // A value is editable only for a present output whose value has been read: bits become
    // checkable and others editable. Broker rows have no entry and never qualify.
    if (index.column() == ValueColumn && !row.at.missing() && row.at.output && row.image_value.isValid()) {
        if (row.settings.kind() == WidgetKind::CheckBox)
            flags |= Qt::ItemIsUserCheckable;
        else
            flags |= Qt::ItemIsEditable;
    }
    return flags;
}

bool WatchTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid())
        return false;
    Row &row = rows_[index.row()];
    // Comments can be edited on any row, broker rows included, and take effect without any write.
    if (index.column() == CommentColumn && role == Qt::EditRole) {
        row.saved.comment = value.toString();
        emit dataChanged(index, index);
        return true;
    }
    // Going through flags keeps a single rule for which cells accept a value.
    if (index.column() != ValueColumn || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    QVariant image_value;
    if (row.settings.kind() == WidgetKind::CheckBox) {
        if (role != Qt::CheckStateRole && role != Qt::EditRole)
            return false;
        // A click on the check box arrives as CheckStateRole with Qt::Checked as an int. A typed
        // edit arrives as EditRole and is taken as a bool.
        image_value = role == Qt::CheckStateRole ? value.toInt() == Qt::Checked : value.toBool();
    } else {
        const QString text = value.toString().trimmed();
        QVariant widget_value = text;
        if (row.settings.kind() == WidgetKind::SpinBox) {
            // A spin box clamps; a typed number out of range is refused instead.
            bool ok = false;
            // Example: with a range of 0 to 255, typing 300 or 12a is refused rather than clamped
            // to 255.
            const qint64 n = text.toLongLong(&ok);
            const auto range = row.settings.range();
            if (!ok || n < range.first || n > range.second)
                return false;
            widget_value = n;
        } else if (ValueCodec::check_text(row.settings, value.toString()) != TextCheck::Acceptable) {
            return false;
        }
        QString complaint;
        // read_back turns the widget value into process-image form. An invalid result or any
        // complaint refuses the edit.
        image_value = ValueCodec::read_back(row.settings, widget_value, &complaint).first;
        if (!image_value.isValid() || !complaint.isEmpty())
            return false;
    }
    // The row is marked pending and repainted before the request is emitted, so a set_write_result
    // called synchronously from a connected slot already finds the row pending.
    row.write = WriteState::Pending;
    row.written = image_value;
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), ColumnCount - 1));
    emit write_requested(row.saved.io, image_value);
    return true;
}
