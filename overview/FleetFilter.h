// Sorting and filtering of the overview: by any column (the connections menu's order until the
// user picks a column, and among equal values), by text in name, folder, state, version and
// error, and by state.
#pragma once

#include <QSortFilterProxyModel>

class FleetFilter final : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit FleetFilter(QObject *parent = nullptr);

    // A state key of ControllerStatus::state_key(); empty shows every state.
    void set_state(const QString &state_key);
    void set_text(const QString &text);

protected:
    bool filterAcceptsRow(int source_row, const QModelIndex &source_parent) const override;

private:
    QString state_;
    QString text_;
};
