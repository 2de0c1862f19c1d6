// The GUI thread's side of one broker connection: starts and stops the client, subscribes to the
// controllers' base topics, and every 100 ms takes what arrived as one batch of decoded values,
// so that the view is updated in batches and never per message. A fleet's batch holds thousands
// of values: it is taken, decoded and handed on in slices, one per turn of the event loop, so
// that the window stays responsive; while a batch is still on its way, the next one waits.
// States of the connection come over as texts for the user.
#pragma once

#include "mqtt/LatestValues.h"
#include "mqtt/MqttClient.h"
#include "mqtt/MqttTopic.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <memory>

struct MqttValue {
    MqttTopic topic;
    QByteArray payload;  // as kept (at most LatestValues' limit)
    qint64 full_size = 0;
    qint64 received_ms = 0;
    quint64 count = 0;
};

class MqttSession final : public QObject {
    Q_OBJECT

public:
    static constexpr int BATCH_MS = 100;
    static constexpr int SLICE_VALUES = 500;

    explicit MqttSession(QObject *parent = nullptr);
    ~MqttSession() override;

    void open(const MqttBrokerSettings &settings);
    // For tests of names with many addresses (see MqttClient::set_resolver).
    void set_resolver(MqttClient::Resolver resolver) { client_.set_resolver(std::move(resolver)); }
    void close();
    bool is_open() const { return open_; }

    // The base topics whose "io" and "event" topics are subscribed to; invalid ones are left out
    // and returned.
    QStringList set_bases(const QStringList &bases);
    QStringList bases() const { return bases_; }

    // Publishes value on "[base]/set/[output]"; false with the reason in error when it cannot.
    bool set_output(const QString &base, const QString &output, const QString &value, QString *error);

    MqttClient::Status status() const { return client_.status(); }
    quint64 received() const { return client_.received(); }
    quint64 dropped() const { return dropped_; }
    quint64 ignored() const { return ignored_; }

    // The user's text for a state of the connection.
    static QString status_text(const MqttClient::Status &status);

    // Takes the batch now and hands all of it on at once (the timer does it every BATCH_MS, in
    // slices); for tests and shutdown.
    void take_batch();

signals:
    // A slice of a batch, at most SLICE_VALUES values.
    void values_arrived(const QVector<MqttValue> &values);
    // The last slice of a batch was handed on.
    void batch_handed_on();
    void status_changed(const MqttClient::Status &status, const QString &text);
    // Values overwritten before they were shown, and messages on topics that were not ours
    // or past the limit of topics, in all.
    void counters_changed(quint64 dropped, quint64 ignored);

private:
    void forward_status(const MqttClient::Status &status);
    void take_on_time();
    void report_counters();
    // Takes, decodes and hands on the next slice of the batch; false when none is left.
    bool hand_on_slice();

    LatestValues values_;
    MqttClient client_;
    QTimer timer_;
    QTimer slice_timer_;  // the next slice, once the event loop has run
    // Topics of the batch still to be handed on: those that had changed when it began. Topics
    // that change meanwhile wait for the next batch, or have their newer value taken.
    std::size_t batch_left_ = 0;
    quint64 taken_dropped_ = 0;  // values overwritten before they were taken, in all
    quint64 refused_ = 0;  // messages on new topics past the limit, in all
    QStringList bases_;
    QSet<QString> base_set_;
    bool open_ = false;
    quint64 dropped_ = 0;  // as last reported
    quint64 ignored_ = 0;
    quint64 strangers_ = 0;  // messages on topics of no base, in all
};

Q_DECLARE_METATYPE(MqttClient::Status)
Q_DECLARE_METATYPE(MqttValue)
