/*
 * Connects an MQTT view's value batches and client status to a trend window and a watch table,
 * each created on first use and kept for the feed's lifetime. add_to_trend and add_to_watch_table
 * open their window, register the IOs and seed them with the value the view's model holds now.
 * take() then passes each arriving batch, limited to the base topics followed, to whichever
 * windows exist. status_changed() marks one gap or one staleness for each loss of the broker. The
 * windows are held through QPointer, are not deleted when closed, and are deleted with the feed
 * after the table's lists are saved.
 */
#include "app/MqttValueFeed.h"

#include "connection/SettingsStore.h"
#include "mqtt/MqttPayloadNumber.h"
#include "mqtt/MqttTopic.h"
#include "watch/TrendWindow.h"
#include "watch/WatchTableWindow.h"
#include "widgets/MessageBoxes.h"

#include <QDateTime>
#include <QStatusBar>

namespace {

qint64 now_ms()
{
    return QDateTime::currentMSecsSinceEpoch();
}

void raise(QWidget *window)
{
    // A hidden window is shown first; raise and activate then bring an open one forward as well.
    if (!window->isVisible())
        window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace

MqttValueFeed::MqttValueFeed(MqttWindow *view, QObject *parent) : QObject(parent), view_(view)
{
    connect(view, &MqttWindow::add_to_trend_requested, this, &MqttValueFeed::add_to_trend);
    connect(view, &MqttWindow::add_to_watch_table_requested, this, &MqttValueFeed::add_to_watch_table);
    connect(&view->session(), &MqttSession::values_arrived, this, &MqttValueFeed::take);
    connect(&view->session(), &MqttSession::status_changed, this, &MqttValueFeed::status_changed);
}

MqttValueFeed::~MqttValueFeed()
{
    // The lists reopen with the next table, unsaved changes included, as the watch mode's do.
    if (watch_table_)
        watch_table_->session().save(settings(), session_key());
    delete trend_;
    delete watch_table_;
}

QString MqttValueFeed::session_key()
{
    return WatchSession::key(QStringLiteral("mqtt"));
}

QString MqttValueFeed::trace_key(const QString &base, const QString &io)
{
    return base + QLatin1Char('/') + io;
}

TrendWindow *MqttValueFeed::trend() const
{
    return trend_;
}

WatchTableWindow *MqttValueFeed::watch_table() const
{
    return watch_table_;
}

TrendWindow *MqttValueFeed::open_trend()
{
    if (!trend_) {
        trend_ = new TrendWindow;
        // Closing only hides the window, so its traces and the QPointer stay until the feed goes.
        trend_->setAttribute(Qt::WA_DeleteOnClose, false);
        trend_->setWindowTitle(tr("MQTT trend"));
        trend_->set_fast_trace_target(std::nullopt, tr("Values from the broker come as they are published; there is no fast trace of them."));
    }
    raise(trend_);
    return trend_;
}

WatchTableWindow *MqttValueFeed::open_watch_table()
{
    if (!watch_table_) {
        watch_table_ = new WatchTableWindow;
        watch_table_->setAttribute(Qt::WA_DeleteOnClose, false);
        watch_table_->setWindowTitle(tr("MQTT watch table"));
        watch_table_->set_broker_only();
        watch_table_->restore(WatchSession::load(settings(), session_key()));
        // A table restored with no lists gets an empty one, so that added IOs have a list to go
        // into.
        if (watch_table_->list_count() == 0)
            watch_table_->new_list();
    }
    raise(watch_table_);
    return watch_table_;
}

int MqttValueFeed::add_to_trend(const QVector<MqttIoRef> &ios)
{
    TrendWindow *trend = open_trend();
    const qint64 now = now_ms();
    QStringList refused;
    QVector<OutsideColumns::Sample> standing;
    int added = 0;
    for (const MqttIoRef &ref : ios) {
        const QModelIndex row = view_->model().find(ref.base, ref.io);
        const QByteArray payload = row.data(MqttTreeModel::PayloadRole).toByteArray();
        // has_value needs both a row and a non-empty value text. An IO not heard from yet is still
        // added, and its line starts with its first number.
        const bool has_value = row.isValid() && !view_->model().value_text(ref.base, ref.io).isEmpty();
        const std::optional<double> number = MqttPayloadNumber::parse(payload);
        // A value held as text is refused. Its payload is shown cut to 40 bytes, with payload_text
        // given the full size.
        if (has_value && !number) {
            refused << tr("%1 of %2 (\"%3\")").arg(ref.io, ref.base, MqttTopicRules::payload_text(payload.left(40), payload.size()));
            continue;
        }
        const QString key = trace_key(ref.base, ref.io);
        // An IO that already has a trace is skipped and not counted, so adding the same IO twice
        // counts it only once.
        if (trend->has_outside_trace(key))
            continue;
        if (!trend->add_outside_trace(key, tr("%1 of the controller with the base topic %2, through the MQTT broker").arg(ref.io, ref.base)))
            break;  // full or recording: the window said why
        // Recorded only once the trace exists, so from now on take() lets this base's values
        // through.
        trend_bases_.insert(ref.base);
        ++added;
        // The value standing now, so that the line starts at once rather than at the next message.
        if (has_value && !view_->model().stale(ref.base, ref.io))
            standing.append({key, now, number});
    }
    // All standing samples go to the window in one call, stamped with the same now.
    if (!standing.isEmpty())
        trend->take_outside_samples(standing, now);
    if (!refused.isEmpty())
        MessageBoxes::warning(view_, tr("Warning"),
                              tr("Only numbers can be plotted. These values are text and were not added to the trend:\n%1")
                                  .arg(refused.join(QLatin1Char('\n'))));
    return added;
}

int MqttValueFeed::add_to_watch_table(const QVector<MqttIoRef> &ios)
{
    WatchTableWindow *table = open_watch_table();
    int added = 0;
    for (const MqttIoRef &ref : ios) {
        std::optional<WatchTableModel::BrokerValue> value;
        const QModelIndex row = view_->model().find(ref.base, ref.io);
        if (row.isValid() && !view_->model().value_text(ref.base, ref.io).isEmpty()) {
            const QByteArray payload = row.data(MqttTreeModel::PayloadRole).toByteArray();
            // The table gets the whole payload and the model's stale flag, so a value held from
            // before a broker loss shows as stale.
            value = WatchTableModel::BrokerValue{ref.base, ref.io, MqttTopicRules::payload_text(payload, payload.size()), now_ms(),
                                                 view_->model().stale(ref.base, ref.io)};
        }
        // When add_broker_io returns false, nothing is added to the count.
        added += table->add_broker_io(ref.base, ref.io, value) ? 1 : 0;
    }
    return added;
}

void MqttValueFeed::take(const QVector<MqttValue> &values)
{
    // With neither window open, the batch is dropped unread.
    if (!trend_ && !watch_table_)
        return;
    const qint64 now = now_ms();
    // The table's lists also come from files and from the last run.
    QSet<QString> bases = trend_bases_;
    if (watch_table_)
        bases.unite(watch_table_->broker_bases());
    QVector<OutsideColumns::Sample> samples;
    QVector<WatchTableModel::BrokerValue> shown;
    for (const MqttValue &value : values) {
        // Set topics and bases not followed are skipped before any payload is parsed.
        if (value.topic.kind == MqttTopicKind::Set || !bases.contains(value.topic.base))
            continue;
        // A payload kept shortened is no number, whatever its first bytes say.
        const std::optional<double> number =
            value.full_size > value.payload.size() ? std::nullopt : MqttPayloadNumber::parse(value.payload);
        samples.append({trace_key(value.topic.base, value.topic.io), value.received_ms, number});
        // A value that is no number is still passed on as a sample without a number, which breaks
        // the line. The status-bar message appears only when that key has a trace.
        if (!number && trend_ && trend_->has_outside_trace(samples.constLast().key))
            trend_->statusBar()->showMessage(tr("%1 of %2 sent \"%3\", which is no number: its line breaks there.")
                                                 .arg(value.topic.io, value.topic.base,
                                                      MqttTopicRules::payload_text(value.payload.left(40), value.full_size)));
        // Stale is false because each of these values has just arrived.
        shown.append({value.topic.base, value.topic.io, MqttTopicRules::payload_text(value.payload, value.full_size), value.received_ms,
                      false});
    }
    // Each window gets one call per batch, stamped with the feed's own time now.
    if (trend_)
        trend_->take_outside_samples(samples, now);
    if (watch_table_)
        watch_table_->take_broker_values(shown, now);
}

void MqttValueFeed::status_changed(const MqttClient::Status &status)
{
    // Connecting counts as up, so the attempts of a reconnect do not mark a second loss.
    const bool up = status.state == MqttClient::State::Connected || status.state == MqttClient::State::Connecting;
    if (up)
        lost_ = false;
    // lost_ allows one gap per loss. Connected followed by a down status gives one gap; further
    // down statuses return here until the state is Connected or Connecting again.
    if (up || lost_)
        return;
    lost_ = true;
    if (trend_)
        trend_->take_outside_gap(now_ms());
    if (watch_table_)
        watch_table_->set_broker_stale();
}
