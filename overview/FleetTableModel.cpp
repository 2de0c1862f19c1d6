/*
 * Keeps one row per saved controller in two parallel lists: records_ in the connections menu's
 * order and statuses_ at the same positions. set_records rebuilds both lists and resets every
 * status, while update swaps in a whole polling round only when its size matches, then repaints
 * every cell. data serves display text, tool tips, colour and alignment from the status. It also
 * serves a sortable value under Qt::UserRole and the state key under STATE_KEY_ROLE. longest_rows
 * picks the few rows that a column width is fitted to.
 */
#include "overview/FleetTableModel.h"

#include "widgets/PlainText.h"

#include <QColor>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <limits>

FleetTableModel::FleetTableModel(QObject *parent) : QAbstractTableModel(parent) {}

void FleetTableModel::set_records(const QList<OrvoSettings> &records)
{
    beginResetModel();
    // The connections menu: a folder's submenu stands where its first connection is stored.
    QHash<QString, int> folder_place;
    QVector<std::pair<std::pair<int, int>, int>> keys;  // ((place, stored position), stored position)
    for (int i = 0; i < records.size(); ++i) {
        const QString &folder = records[i].folder;
        // A folder's stored value is the position of its first record, so insert rewrites that
        // same value, and a record without a folder keeps its own position. E.g. stored [A, B in
        // f, C, D in f] get places 0, 1, 2, 1, and sorting by (place, position) gives A, B, D, C.
        const int place = folder.isEmpty() ? i : *folder_place.insert(folder, folder_place.value(folder, i));
        keys.append({{place, i}, i});
    }
    // The stored position breaks ties, so the records of one folder keep their stored order;
    // positions are distinct, so no two keys are equal.
    std::sort(keys.begin(), keys.end());
    records_.clear();
    statuses_.clear();
    for (const auto &key : keys) {
        const OrvoSettings &r = records[key.second];
        records_.append(r);
        // Only id, name and folder are filled; every other field stays as a default-constructed
        // ControllerStatus leaves it until a round arrives.
        ControllerStatus status;
        status.id = r.internal_id;
        status.name = r.name;
        status.folder = r.folder;
        statuses_.append(status);
    }
    endResetModel();
}

void FleetTableModel::update(const QVector<ControllerStatus> &statuses)
{
    if (statuses.size() != statuses_.size())
        return;  // a round for records that have changed since
    // The round replaces all statuses at once, so its order must be that of records().
    statuses_ = statuses;
    // An empty table has no valid corner index to report.
    if (!statuses_.isEmpty())
        emit dataChanged(index(0, 0), index(int(statuses_.size()) - 1, COLUMN_COUNT - 1));
}

QVector<int> FleetTableModel::longest_rows(int column, int count) const
{
    QVector<std::pair<int, int>> lengths;  // (length, row)
    lengths.reserve(statuses_.size());
    for (int row = 0; row < statuses_.size(); ++row) {
        // Every time shows in the same format, and formatting one is slow (the zone's name):
        // any answered row stands for all.
        if (column == LAST_ANSWER)
            lengths.append({statuses_[row].last_answer.isValid() ? 1 : 0, row});
        else
            lengths.append({int(data(index(row, column)).toString().size()), row});
    }
    // Never more rows than exist; with fewer rows than count, all of them are returned.
    const int n = std::min(count, int(lengths.size()));
    // Only the first n places are sorted: longest first, and among equal lengths the lower row
    // first, so repeated calls pick the same rows.
    std::partial_sort(lengths.begin(), lengths.begin() + n, lengths.end(),
                      [](const auto &a, const auto &b) { return a.first > b.first || (a.first == b.first && a.second < b.second); });
    QVector<int> rows;
    for (int i = 0; i < n; ++i)
        rows.append(lengths[i].second);
    return rows;
}

int FleetTableModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invisible root has children.
    return parent.isValid() ? 0 : int(records_.size());
}

int FleetTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : COLUMN_COUNT;
}

QVariant FleetTableModel::sort_value(const ControllerStatus &s, int row, int column) const
{
    switch (column) {
    // In ascending order, unanswered rows sort after every answered round trip, whereas ACCESS
    // ranks them as -1.
    case ROUND_TRIP: return s.answered() ? qlonglong(s.round_trip.count()) : std::numeric_limits<qlonglong>::max();
    case ACCESS: return s.answered() ? s.access_level : -1;
    // The date and time itself rather than its text, so sorting follows time and not the formatted
    // clock string.
    case LAST_ANSWER: return s.last_answer;
    default: return data(index(row, column), Qt::DisplayRole);
    }
}

QVariant FleetTableModel::data(const QModelIndex &index, int role) const
{
    // records_ has the same length as statuses_, since set_records fills both together and update
    // accepts only a matching size.
    if (!index.isValid() || index.row() >= statuses_.size())
        return {};
    const int row = index.row();
    const ControllerStatus &s = statuses_[row];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case FOLDER: return records_[row].folder;
        case NAME: return records_[row].name;
        case STATE: return s.state_text();
        // Columns that depend on an answer show nothing until the controller has answered.
        case VERSION: return s.answered() ? s.version : QString();
        case ACCESS: return s.answered() ? QString::number(s.access_level) : QString();
        case ROUND_TRIP: return s.answered() ? tr("%1 ms").arg(s.round_trip.count()) : QString();
        case LAST_ANSWER:
            // Only the local clock time is shown, in the locale's long format.
            return s.last_answer.isValid() ? QLocale().toString(s.last_answer.toLocalTime().time(), QLocale::LongFormat) : QString();
        // Whitespace and line breaks collapse so the cell stays on one line; the tool tip keeps
        // the full text.
        case LAST_ERROR: return s.last_error.simplified();
        }
        return {};
    case Qt::ToolTipRole:
        // The service's and the network's words, as they are.
        if (index.column() == STATE && !s.reason.isEmpty())
            return PlainText::wrapping_tool_tip(s.reason);
        if (index.column() == LAST_ERROR && !s.last_error.isEmpty())
            return PlainText::wrapping_tool_tip(s.last_error);
        // The address the status reports wins; the record's address is shown until the status has
        // one.
        if (index.column() == NAME)
            return PlainText::tool_tip(s.address.isEmpty() ? records_[row].address : s.address);
        return {};
    case Qt::ForegroundRole:
        // Only the two failing reaches are red; other states keep the view's colour.
        if (index.column() == STATE && (s.reach == ControllerStatus::Reach::unreachable || s.reach == ControllerStatus::Reach::bad_answer))
            return QColor(0xCC, 0x33, 0x33);
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == ACCESS || index.column() == ROUND_TRIP)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case STATE_KEY_ROLE: return s.state_key();
    case Qt::UserRole: return sort_value(s, row, index.column());
    }
    return {};
}

QVariant FleetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only column titles; rows have no header text.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case FOLDER: return tr("Folder");
    case NAME: return tr("Name");
    case STATE: return tr("State");
    case VERSION: return tr("Version");
    case ACCESS: return tr("Access");
    case ROUND_TRIP: return tr("Round trip");
    case LAST_ANSWER: return tr("Last answer");
    case LAST_ERROR: return tr("Last error");
    }
    return {};
}
