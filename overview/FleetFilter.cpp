/*
 * Filters and sorts the overview's rows. Sorting reads each cell's Qt::UserRole value,
 * case-insensitively. filterAcceptsRow() keeps a row only when it passes the state key first, then
 * the text. set_state() and set_text() store their value and call invalidateFilter(), so every row
 * is tested again at once.
 */
#include "overview/FleetFilter.h"

#include "overview/FleetTableModel.h"

FleetFilter::FleetFilter(QObject *parent) : QSortFilterProxyModel(parent)
{
    setSortRole(Qt::UserRole);
    setSortCaseSensitivity(Qt::CaseInsensitive);
}

void FleetFilter::set_state(const QString &state_key)
{
    state_ = state_key;
    invalidateFilter();
}

void FleetFilter::set_text(const QString &text)
{
    text_ = text.trimmed();
    invalidateFilter();
}

bool FleetFilter::filterAcceptsRow(int source_row, const QModelIndex &source_parent) const
{
    const QAbstractItemModel *model = sourceModel();
    if (!state_.isEmpty()) {
        const QString key = model->index(source_row, 0, source_parent).data(FleetTableModel::STATE_KEY_ROLE).toString();
        // "failed" covers every kind of trouble: a failed program, no answer, a bad answer.
        const bool trouble = key == QLatin1String("failed") || key == QLatin1String("bad_answer");
        // For example, state "failed" keeps rows keyed "failed" or "bad_answer", while state
        // "running" keeps only "running".
        if (key != state_ && !(state_ == QLatin1String("failed") && trouble))
            return false;
    }
    if (text_.isEmpty())
        return true;
    for (int column : {FleetTableModel::FOLDER, FleetTableModel::NAME, FleetTableModel::STATE, FleetTableModel::VERSION,
                       FleetTableModel::LAST_ERROR})
        if (model->index(source_row, column, source_parent).data().toString().contains(text_, Qt::CaseInsensitive))
            return true;
    return false;
}
