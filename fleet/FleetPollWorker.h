// Polling rounds at an interval, on the thread this object lives on (the overview moves it to a
// thread of its own, which runs only the event loop). One round at a time: a round that takes
// longer than the interval delays the next rather than piling up.
#pragma once

#include "connection/OrvoSettings.h"
#include "fleet/ControllerStatus.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <QVector>

#include <atomic>
#include <memory>

class FleetPoller;
class SshAccess;

class FleetPollWorker final : public QObject {
    Q_OBJECT

public:
    explicit FleetPollWorker(QObject *parent = nullptr);
    ~FleetPollWorker() override;

    // Ends a round in progress at once; safe from any thread. The worker stays usable.
    void cancel_round() { cancel_ = true; }

public slots:
    // Polls `records` every `interval_ms` from now on, the first round at once. With
    // `ssh_tunnels`, SSH connections are polled through tunnels opened with their saved
    // passwords; without, they show as not polled.
    void start(const QList<OrvoSettings> &records, int interval_ms, bool ssh_tunnels);
    void set_interval(int interval_ms);
    // Stops polling and closes every connection and tunnel.
    void stop();

signals:
    void round_done(const QVector<ControllerStatus> &statuses);

private:
    void round();

    QTimer timer_;
    std::unique_ptr<SshAccess> ssh_;
    std::unique_ptr<FleetPoller> poller_;
    std::atomic<bool> cancel_{false};
};
