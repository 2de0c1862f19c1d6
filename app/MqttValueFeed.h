// Values of the MQTT view in a trend and a watch table of their own. They hold the values of
// any controllers the view follows, side by side, apart from the connected controller's watch
// mode (whose trend and table end with its connection and sample its image): the same windows,
// fed from the broker's batches. A value is sampled at its arrival; a payload that is no number
// is refused for the trend; a lost broker ends the lines with a gap and marks the table's
// values stale until they arrive again.
#pragma once

#include "mqtt/MqttWindow.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVector>

class TrendWindow;
class WatchTableWindow;

class MqttValueFeed final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(MqttValueFeed)

public:
    // The windows open beside `view`, which the feed follows from now on.
    explicit MqttValueFeed(MqttWindow *view, QObject *parent = nullptr);
    ~MqttValueFeed() override;

    // The trace's name of an IO: its topic without the kind, unique in the broker.
    static QString trace_key(const QString &base, const QString &io);
    // Where the MQTT watch table's lists are kept between runs.
    static QString session_key();

    // Adds the IOs, opening the window (also for none); refused IOs are named in one message.
    // The number added.
    int add_to_trend(const QVector<MqttIoRef> &ios);
    int add_to_watch_table(const QVector<MqttIoRef> &ios);

    TrendWindow *trend() const;
    WatchTableWindow *watch_table() const;

private:
    TrendWindow *open_trend();
    WatchTableWindow *open_watch_table();
    void take(const QVector<MqttValue> &values);
    void status_changed(const MqttClient::Status &status);

    MqttWindow *view_;
    QPointer<TrendWindow> trend_;
    QPointer<WatchTableWindow> watch_table_;
    // The base topics with a trace, so that a batch of a thousand controllers is passed over
    // cheaply.
    QSet<QString> trend_bases_;
    bool lost_ = false;
};
