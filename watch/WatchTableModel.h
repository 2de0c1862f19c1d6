// The rows of one watch list as a table: device, name, kind, value in the row's format, the age
// of the value and the user's comment. Each value pass hands in the image it read already; only
// the rows' own IOs are decoded, and only the cells that changed are reported. An output's value
// can be edited: the model checks the text with the IO windows' codec and asks for the write
// (`write_requested`); the row shows the write as pending until a pass brings the value, or as
// refused when the write failed.
#pragma once

#include "watch/ProcessImage.h"
#include "iodata/ValueCodec.h"
#include "watch/WatchList.h"

#include <QAbstractTableModel>
#include <QVector>

class WatchTableModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { DeviceColumn, NameColumn, KindColumn, ValueColumn, AgeColumn, CommentColumn, ColumnCount };
    enum class WriteState { None, Pending, Refused };
    // The row's WriteState as an int, for the view's colours.
    static constexpr int WriteStateRole = Qt::UserRole + 1;
    // True while the row's IO is missing from the configuration.
    static constexpr int MissingRole = Qt::UserRole + 2;

    explicit WatchTableModel(QObject *parent = nullptr);

    // The list's rows, found in the configuration. A new list or configuration starts without values.
    void set_list(const WatchList &list);
    void set_configuration(const DeviceList &devices, const IoDescriptionMap &inputs, const IoDescriptionMap &outputs);
    // The list as it is now (comments and formats as the user changed them; devices where the
    // IOs are now).
    WatchList list() const;

    void add_row(const WatchRow &row);
    void remove_rows(int first, int count);
    void set_format(int row, DisplayFormat format);
    // Whether the row can be shown in that format (bits have none; float needs 4 or 8 bytes).
    bool format_allowed(int row, DisplayFormat format) const;

    void set_name(const QString &name) { list_name_ = name; }

    // One value pass: the image read at `now_ms`. The number of values read from the image,
    // one per row whose IO is in the configuration.
    int update(const ProcessImage &image, qint64 now_ms);
    // The image could not be read: the values stay, marked as old by their age.
    void set_stale(bool stale);
    bool stale() const { return stale_; }
    // The outcome of a write the model asked for.
    void set_write_result(const QString &io, bool written);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // The age of a value for the table: "0.4 s", "12 s", "5 min", "3 h".
    static QString age_text(qint64 ms);

    // ---- rows of values received through an MQTT broker: fed from above the watch mode, shown
    // as their payload text, never written from the table (the MQTT view sets outputs, after a
    // question)
    // True while a broker row's value was not received again since the broker was lost.
    static constexpr int BrokerStaleRole = Qt::UserRole + 3;
    struct BrokerValue {
        QString base_topic;
        QString io;
        QString text;  // the payload as the MQTT view shows it
        qint64 received_ms = 0;
        bool stale = false;  // not received again since the broker was lost
    };
    // The values that arrived, and the time their ages are counted to.
    void take_broker_values(const QVector<BrokerValue> &values, qint64 now_ms);
    // The broker was lost: every broker row's value is old until it arrives again.
    void set_broker_stale();
    bool has_broker_row(const QString &base_topic, const QString &io) const;

signals:
    // Write `value` (process-image form) to the output `io`.
    void write_requested(const QString &io, const QVariant &value);

private:
    struct Row {
        WatchRow saved;
        ResolvedRow at;
        RowSettings settings;
        QVariant image_value;  // as last read; invalid before the first pass
        QString text;          // shown
        qint64 changed_ms = -1;
        WriteState write = WriteState::None;
        QVariant written;  // the value of a pending write, in process-image form
        qint64 received_ms = -1;  // a broker row's last message
        bool broker_stale = false;
    };

    void resolve_all();
    void resolve(Row &row);
    QVariant broker_data(const Row &row, int column, int role) const;
    void take_broker_value(Row &row, const BrokerValue &value);

    QVector<Row> rows_;
    QString list_name_;
    DeviceList devices_;
    IoDescriptionMap inputs_, outputs_;
    qint64 now_ms_ = 0;
    bool stale_ = false;
};
