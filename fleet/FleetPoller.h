// Polls many saved controllers at once: one system.multicall of version, access level and exit
// code per controller and round, all driven by one libcurl multi handle with a bounded number
// in flight. Each controller keeps its own HTTP connection between rounds. No widgets, no
// thread of its own: the overview runs rounds on a worker thread, the command line on its main
// thread.
#pragma once

#include "connection/OrvoSettings.h"
#include "fleet/ControllerStatus.h"
#include "fleet/ParallelCalls.h"

#include <QHash>
#include <QList>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>

class ServerProxy;

class FleetPoller final {
public:
    // Opens (or reuses) the SSH tunnel of a record and returns its local port; throws
    // std::runtime_error with the reason when it cannot.
    using TunnelProvider = std::function<int(const OrvoSettings &record)>;

    static constexpr int DEFAULT_IN_FLIGHT = 64;

    explicit FleetPoller(int max_in_flight = DEFAULT_IN_FLIGHT);
    ~FleetPoller();

    // The controllers of the next rounds, in this order. A controller that stays (same id,
    // address, ports and timeout) keeps its connection and what earlier rounds learnt.
    void set_controllers(const QList<OrvoSettings> &records);
    // Without a provider, SSH connections are not polled and show as such.
    void set_tunnel_provider(TunnelProvider provider) { tunnels_ = std::move(provider); }

    // One round over every controller; returns when each has answered, failed or timed out
    // (its own timeout), or at once after `cancel`. Also the result of `statuses()`.
    // `progress` hears of every controller done, with the count done and the count polled.
    const QVector<ControllerStatus> &poll(const std::atomic<bool> *cancel = nullptr,
                                          const std::function<void(int done, int total)> &progress = {});
    const QVector<ControllerStatus> &statuses() const { return statuses_; }

    // The three calls of a status round, in order, and the reading of their answer; public for
    // the benchmark's baseline, which sends the very same bytes.
    static QByteArray status_request();
    // Fills the answer's fields of `status`; throws RemoteError for an answer that does not fit.
    static void read_status_answer(const QByteArray &answer, ControllerStatus &status);

private:
    struct Target;
    // The proxy of a target, made when missing (and its tunnel opened); nullptr with `reason`
    // set when it cannot be made this round.
    ServerProxy *proxy_for(Target &target, QString &reason);

    ParallelCalls calls_;
    TunnelProvider tunnels_;
    std::vector<std::unique_ptr<Target>> targets_;
    QVector<ControllerStatus> statuses_;
};
