/*
 * Drives FleetPoller rounds from a single-shot timer that is restarted only after a round ends, so
 * the interval runs from the end of one round to the start of the next. start makes the poller
 * when missing, sets its tunnel provider and controllers, and runs the first round at once;
 * cancel_ is the atomic flag poll checks, which cancel_round may set from another thread.
 */
#include "fleet/FleetPollWorker.h"

#include "fleet/FleetPoller.h"
#include "fleet/SshAccess.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lc, "overview")
}  // namespace

FleetPollWorker::FleetPollWorker(QObject *parent) : QObject(parent), timer_(this)
{
    // Registered so round_done can carry this type through a queued connection to another thread.
    qRegisterMetaType<QVector<ControllerStatus>>();
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &FleetPollWorker::round);
}

FleetPollWorker::~FleetPollWorker() = default;

void FleetPollWorker::start(const QList<OrvoSettings> &records, int interval_ms, bool ssh_tunnels)
{
    cancel_ = false;
    if (!poller_)
        poller_ = std::make_unique<FleetPoller>();
    if (ssh_tunnels) {
        if (!ssh_) {
            ssh_ = std::make_unique<SshAccess>(SshAccess::Options::of_program());
        }
        poller_->set_tunnel_provider([this](const OrvoSettings &record) { return ssh_->tunnel_port(record); });
    } else {
        poller_->set_tunnel_provider({});
        ssh_.reset();
    }
    poller_->set_controllers(records);
    timer_.setInterval(interval_ms);
    round();
}

void FleetPollWorker::set_interval(int interval_ms)
{
    timer_.setInterval(interval_ms);
}

void FleetPollWorker::stop()
{
    timer_.stop();
    poller_.reset();
    ssh_.reset();
    cancel_ = false;
}

void FleetPollWorker::round()
{
    if (!poller_)
        return;
    try {
        const QVector<ControllerStatus> statuses = poller_->poll(&cancel_);
        if (cancel_.exchange(false))
            return;  // stopped meanwhile: the window no longer wants this round
        emit round_done(statuses);
    } catch (const std::exception &e) {
        // Nothing may leave the thread; the next round tries again.
        qCWarning(lc, "Polling round failed: %s", e.what());
    }
    // A cancelled round returns above before reaching this, so no further round is scheduled until
    // start is called again.
    timer_.start();
}
