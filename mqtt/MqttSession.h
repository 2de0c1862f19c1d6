// The GUI thread's side of one broker connection: starts and stops the client, subscribes to the
// controllers' base topics, and every 100 ms takes what arrived as one batch of decoded values,
// so that the view is updated in batches and never per message. States of the connection come
// over as texts for the user.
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

    // Takes the batch now (the timer does it every BATCH_MS); for tests and shutdown.
    void take_batch();

signals:
    void values_arrived(const QVector<MqttValue> &values);
    void status_changed(const MqttClient::Status &status, const QString &text);
    // Values overwritten before they were shown, and messages on topics that were not ours
    // or past the limit of topics, in all.
    void counters_changed(quint64 dropped, quint64 ignored);

private:
    void forward_status(const MqttClient::Status &status);

    LatestValues values_;
    MqttClient client_;
    QTimer timer_;
    QStringList bases_;
    QSet<QString> base_set_;
    bool open_ = false;
    quint64 dropped_ = 0;
    quint64 ignored_ = 0;
    quint64 strangers_ = 0;  // messages on topics of no base, in all
};

Q_DECLARE_METATYPE(MqttClient::Status)
Q_DECLARE_METATYPE(MqttValue)
