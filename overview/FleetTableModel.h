// One row per saved connection with what the latest polling round learnt of it. Rows stand in
// the order of the connections menu: a folder's connections together where the folder first
// appears, the others in their own place; a sort by a column keeps that order among equals.
#pragma once

#include "connection/OrvoSettings.h"
#include "fleet/ControllerStatus.h"

#include <QAbstractTableModel>
#include <QList>
#include <QVector>

class FleetTableModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { FOLDER, NAME, STATE, VERSION, ACCESS, ROUND_TRIP, LAST_ANSWER, LAST_ERROR, COLUMN_COUNT };
    // Under Qt::UserRole: the value a column sorts by; under this role: the row's state key
    // (filtering, see ControllerStatus::state_key).
    static constexpr int STATE_KEY_ROLE = Qt::UserRole + 1;

    explicit FleetTableModel(QObject *parent = nullptr);

    // The controllers shown, given in store order and kept in the menu's order (records());
    // their states start unknown.
    void set_records(const QList<OrvoSettings> &records);
    const QList<OrvoSettings> &records() const { return records_; }
    // Takes a polling round's statuses (for records(), in that order).
    void update(const QVector<ControllerStatus> &statuses);

    // The rows whose texts in `column` are the longest, at most `count`, longest first. Fitting
    // a column to these few instead of measuring every row keeps the first round of hundreds of
    // controllers from stalling the window.
    QVector<int> longest_rows(int column, int count) const;

    const OrvoSettings &record(int row) const { return records_.at(row); }
    const ControllerStatus &status(int row) const { return statuses_.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QVariant sort_value(const ControllerStatus &status, int row, int column) const;

    QList<OrvoSettings> records_;
    QVector<ControllerStatus> statuses_;
};
