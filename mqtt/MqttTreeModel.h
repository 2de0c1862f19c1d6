// The tree of the MQTT view: one row per controller (base topic), under it one row per IO with its
// last value, the value in the IO's format when the controller's IO description is known, the
// value's time, whether it came periodically or as an event, and its message rate.
// Fed in batches by MqttSession; no widgets here.
#pragma once

#include "iodata/IoDescriptionCache.h"
#include "mqtt/MqttSession.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QSet>
#include <QMap>
#include <QVector>

#include <memory>

class MqttTreeModel final : public QAbstractItemModel {
    Q_OBJECT

public:
    enum Column { NameColumn, ValueColumn, FormattedColumn, TimeColumn, KindColumn, RateColumn, ColumnCount };
    // Base topic and IO name of a row (the IO name is empty on a controller's row).
    static constexpr int BaseRole = Qt::UserRole + 1;
    static constexpr int IoRole = Qt::UserRole + 2;
    // True when the value has not been confirmed since the connection was lost.
    static constexpr int StaleRole = Qt::UserRole + 3;
    // The last payload as it came, as a QByteArray.
    static constexpr int PayloadRole = Qt::UserRole + 4;
    // Whether the IO is an output (bool); invalid while the controller's IO description is not
    // known or does not name the IO.
    static constexpr int OutputRole = Qt::UserRole + 5;
    // Rates are counted over this many milliseconds.
    static constexpr qint64 RATE_WINDOW_MS = 5000;

    explicit MqttTreeModel(QObject *parent = nullptr);

    // Shows the session's batches, and marks every value stale when its connection is lost.
    void follow(MqttSession *session);
    // The controllers, in this order; IOs of controllers no longer listed go.
    void set_bases(const QStringList &bases);
    // One slice of a batch from the session, at `now_ms`. Views hear of the values, and of the
    // rows of new IOs, with flush_changes(), once per batch, so that a view lays out and draws a
    // batch once however many slices it came in.
    void apply(const QVector<MqttValue> &values, qint64 now_ms);
    void flush_changes();
    // After a lost connection every value is stale until it arrives again.
    void set_stale();
    // The controller's IO description, and the formats its IO windows show IOs in (IO name to
    // "hex", "bin" or "float"); a null description forgets it.
    void set_description(const QString &base, std::shared_ptr<const CachedDescription> description,
                         const QMap<QString, QString> &formats = {});
    // The IO's entry in its controller's description; nullptr when not known.
    const IoEntry *entry(const QString &base, const QString &io, bool *output = nullptr) const;
    // The format the controller's IO windows show the IO in ("hex", "bin", "float" or empty).
    QString format_key(const QString &base, const QString &io) const;

    QModelIndex find(const QString &base, const QString &io) const;
    // The value's payload text, or an empty string when the IO has none yet.
    QString value_text(const QString &base, const QString &io) const;
    // The value in the IO's format; empty when the description is not known.
    QString formatted_text(const QString &base, const QString &io) const;
    bool stale(const QString &base, const QString &io) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Io {
        QString name;
        QByteArray payload;
        QString text;
        qint64 full_size = 0;
        qint64 received_ms = 0;
        MqttTopicKind kind = MqttTopicKind::Periodic;
        bool stale = false;
        quint64 count = 0;
        quint64 window_count = 0;  // count when the rate's window began
        qint64 window_start_ms = 0;
        double rate = 0.0;
    };
    struct Controller {
        QString base;
        QVector<Io> ios;
        int shown = 0;  // the rows views know of: the first ones of ios, the rest come with a flush
        QHash<QString, int> row_of;
        double rate = 0.0;
        std::shared_ptr<const CachedDescription> description;
        QMap<QString, QString> formats;
    };

    static QString kind_text(MqttTopicKind kind);

    QVector<Controller> controllers_;
    QVector<bool> changed_;  // per controller: values changed since the last flush
    QHash<QString, int> controller_of_;  // base topic -> row
};
