/*
 * Carries one broker connection from the client's network thread to the GUI thread. Status
 * callbacks are queued onto this object's thread, while messages land in values_ and are taken out
 * by two timers. Every BATCH_MS take_on_time fixes how many topics are pending and hands on the
 * first slice. slice_timer_ then fires once per turn of the event loop until batch_left_ reaches
 * zero, and each slice is decoded against base_set_ before it is emitted. open and set_bases both
 * turn each base into its "io/+" and "event/+" filters.
 */
#include "mqtt/MqttSession.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

MqttSession::MqttSession(QObject *parent)
    : QObject(parent),
      client_(values_, [this](const MqttClient::Status &status) {
          // Network thread: the GUI thread hears of it through its event queue.
          QMetaObject::invokeMethod(this, [this, status] { forward_status(status); }, Qt::QueuedConnection);
      })
{
    qRegisterMetaType<MqttClient::Status>();
    qRegisterMetaType<QVector<MqttValue>>();
    timer_.setInterval(BATCH_MS);
    connect(&timer_, &QTimer::timeout, this, &MqttSession::take_on_time);
    slice_timer_.setSingleShot(true);
    slice_timer_.setInterval(0);
    // A single-shot zero-interval timer that restarts itself while slices remain, so pending GUI
    // events run between two slices.
    connect(&slice_timer_, &QTimer::timeout, this, [this] {
        if (hand_on_slice())
            slice_timer_.start();
    });
}

MqttSession::~MqttSession()
{
    // Joins the network thread first, so no status callback runs while the members are destroyed.
    client_.stop();
}

void MqttSession::open(const MqttBrokerSettings &settings)
{
    // Stopping before clearing keeps messages from the old connection out of the cleared store,
    // and zeroing batch_left_ abandons a batch that was still being handed on.
    client_.stop();
    values_.clear();
    batch_left_ = 0;
    slice_timer_.stop();
    std::vector<std::string> filters;
    // Base "plant/a" gives the filters "plant/a/io/+" and "plant/a/event/+"; "set" topics are
    // never subscribed.
    for (const QString &base : bases_) {
        filters.push_back((base + QStringLiteral("/io/+")).toStdString());
        filters.push_back((base + QStringLiteral("/event/+")).toStdString());
    }
    client_.set_filters(filters);
    client_.start(settings);
    open_ = true;
    timer_.start();
}

void MqttSession::close()
{
    client_.stop();
    // The thread has ended, so this hands on everything it received, all at once.
    take_batch();
    timer_.stop();
    slice_timer_.stop();
    open_ = false;
}

QStringList MqttSession::set_bases(const QStringList &bases)
{
    QStringList refused;
    QStringList kept;
    // Invalid bases are returned, repeats kept once: ["a", "a/", "a"] keeps ["a"] and refuses
    // ["a/"], whose second level is empty.
    for (const QString &base : bases) {
        if (!MqttTopicRules::valid_base(base))
            refused << base;
        else if (!kept.contains(base))
            kept << base;
    }
    bases_ = kept;
    base_set_ = QSet<QString>(kept.begin(), kept.end());
    std::vector<std::string> filters;
    for (const QString &base : bases_) {
        filters.push_back((base + QStringLiteral("/io/+")).toStdString());
        filters.push_back((base + QStringLiteral("/event/+")).toStdString());
    }
    client_.set_filters(filters);
    return refused;
}

bool MqttSession::set_output(const QString &base, const QString &output, const QString &value, QString *error)
{
    // The output must be one topic level without wildcards and the base one of ours, so the topic
    // published is exactly "[base]/set/[output]".
    if (!base_set_.contains(base) || output.isEmpty() || output.contains(QLatin1Char('/'))
        || output.contains(QLatin1Char('+')) || output.contains(QLatin1Char('#'))) {
        if (error)
            *error = tr("\"%1\" is no output of this controller.").arg(output);
        return false;
    }
    std::string why;
    if (client_.publish(MqttTopicRules::set_topic(base, output).toStdString(), value.toUtf8().toStdString(), &why))
        return true;
    if (error)
        *error = tr("The value was not sent: %1").arg(QString::fromStdString(why));
    return false;
}

void MqttSession::take_batch()
{
    // The pending count is taken again, so the rest of a running batch and anything newer go out
    // in one loop.
    slice_timer_.stop();
    batch_left_ = values_.pending();
    while (hand_on_slice()) {
    }
}

void MqttSession::take_on_time()
{
    // Skipped rather than queued: values arriving meanwhile stay pending and are counted on the
    // first tick after the batch ends.
    if (batch_left_ > 0)
        return;  // the last batch is still being handed on
    batch_left_ = values_.pending();
    if (hand_on_slice())
        slice_timer_.start();
}

bool MqttSession::hand_on_slice()
{
    // With 1200 pending, slices take 500, 500 and 200; batch_left_ goes 700, 200, 0 and the calls
    // return true, true, false.
    const std::size_t wanted = std::min(batch_left_, static_cast<std::size_t>(SLICE_VALUES));
    LatestValues::Batch slice = values_.take(wanted);
    // Fewer than wanted: the values were forgotten meanwhile (a new connection).
    batch_left_ = slice.updates.size() < wanted ? 0 : batch_left_ - wanted;
    QVector<MqttValue> decoded;
    decoded.reserve(static_cast<int>(slice.updates.size()));
    for (const MqttSample &sample : slice.updates) {
        const QByteArray topic = QByteArray::fromStdString(sample.topic);
        auto parsed = MqttTopicRules::parse(topic, base_set_);
        // Set topics are commands, not values, and count as strangers like topics of no base.
        if (!parsed || parsed->kind == MqttTopicKind::Set) {
            ++strangers_;
            continue;
        }
        MqttValue value;
        value.topic = *parsed;
        value.payload = QByteArray::fromStdString(sample.payload);
        value.full_size = static_cast<qint64>(sample.full_size);
        value.received_ms = sample.received_ms;
        value.count = sample.count;
        decoded.push_back(std::move(value));
    }
    // The slice carries totals, so they replace the counts rather than add to them.
    taken_dropped_ = slice.dropped;
    refused_ = slice.refused;
    if (!decoded.isEmpty())
        emit values_arrived(decoded);
    // Only a slice with updates ends a batch: a tick with nothing pending emits nothing.
    if (batch_left_ == 0 && !slice.updates.empty())
        emit batch_handed_on();
    report_counters();
    return batch_left_ > 0;
}

void MqttSession::report_counters()
{
    const quint64 ignored = refused_ + strangers_;
    // A signal only when a count changed; ignored sums values refused past the topic limit and
    // strangers.
    if (taken_dropped_ == dropped_ && ignored == ignored_)
        return;
    dropped_ = taken_dropped_;
    ignored_ = ignored;
    emit counters_changed(dropped_, ignored_);
}

void MqttSession::forward_status(const MqttClient::Status &status)
{
    emit status_changed(status, status_text(status));
}

QString MqttSession::status_text(const MqttClient::Status &status)
{
    const QString detail = QString::fromStdString(status.detail);
    switch (status.state) {
    case MqttClient::State::Connecting:
        return tr("Connecting to the broker…");
    case MqttClient::State::Connected:
        return tr("Connected");
    case MqttClient::State::Refused:
        return tr("The broker refused the login: %1. Check the user name and the password.").arg(detail);
    case MqttClient::State::Disconnected:
        break;
    }
    QString why;
    switch (status.failure) {
    case MqttClient::Failure::None:
        return tr("Not connected");
    case MqttClient::Failure::Login:
        why = tr("the broker refused the login: %1").arg(detail);
        break;
    case MqttClient::Failure::Certificate:
        why = tr("the broker's certificate was refused: %1").arg(detail);
        break;
    case MqttClient::Failure::Tls:
        why = tr("TLS failed: %1").arg(detail);
        break;
    case MqttClient::Failure::Network:
        why = tr("network error: %1").arg(detail);
        break;
    case MqttClient::Failure::Timeout:
        why = tr("the broker did not answer in time: %1").arg(detail);
        break;
    case MqttClient::Failure::Protocol:
        why = tr("the broker refused the connection: %1").arg(detail);
        break;
    }
    // Whole seconds rounded up: 1500 ms shows 2 s, 200 ms shows 1 s.
    if (status.retry_in_ms > 0)
        return tr("Not connected (%1); next attempt in %2 s.").arg(why).arg((status.retry_in_ms + 999) / 1000);
    return tr("Not connected (%1).").arg(why);
}
