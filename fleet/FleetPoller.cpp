/*
 * Polls a list of controllers in rounds, with targets_ and statuses_ parallel by index.
 * set_controllers rebuilds both in the new order, moving over the Target and status of any old
 * entry reached the same way so its proxy and earlier results survive. poll encodes one multicall
 * request and gets or makes each target's proxy, opening an SSH tunnel through tunnels_ when
 * needed. It then sends all requests at once through calls_ and writes each outcome into the
 * status at its target's index. A failure on a tunnelled target drops its proxy, so the next round
 * makes it again.
 */
#include "fleet/FleetPoller.h"

#include "connection/RemoteError.h"
#include "connection/ServerProxy.h"


#include <stdexcept>

// A controller's record, its proxy once made, and its local tunnel port, which stays 0 for a
// direct connection.
struct FleetPoller::Target {
    OrvoSettings record;
    std::unique_ptr<ServerProxy> proxy;
    int tunnel_port = 0;
};

namespace {

// Same controller reached the same way: its connection may be kept.
bool same_way(const OrvoSettings &a, const OrvoSettings &b)
{
    // Name and folder are not compared, so renaming or moving a connection keeps its proxy.
    return a.internal_id == b.internal_id && a.address == b.address && a.port == b.port && a.timeout == b.timeout
        && a.ssh_use_tunnel == b.ssh_use_tunnel && a.ssh_port == b.ssh_port && a.ssh_user == b.ssh_user;
}

bool polled_through_ssh(const OrvoSettings &record)
{
    return record.ssh_use_tunnel && !record.is_unix_socket();
}

QString address_text(const OrvoSettings &record)
{
    if (record.is_unix_socket())
        return record.address;
    if (polled_through_ssh(record))
        return QStringLiteral("%1 (SSH)").arg(record.address);
    // Example: address plc1 with port 9000 shows as plc1:9000.
    return QStringLiteral("%1:%2").arg(record.address).arg(record.port);
}

const QVector<ServerProxy::Call> &status_calls()
{
    static const QVector<ServerProxy::Call> calls{
        {QStringLiteral("version"), {}}, {QStringLiteral("xmlmodus"), {}}, {QStringLiteral("plcexitcode"), {}}};
    return calls;
}

int whole_number(const ServerProxy::Result &result, const char *method)
{
    if (!result.ok())
        throw XmlRpcFault(result.fault->first, result.fault->second);
    bool ok = false;
    const int value = result.value.toInt(&ok);
    const int type = result.value.userType();
    // The type check rejects answers toInt would still convert, such as the string "2" or a
    // boolean.
    if (!ok || (type != QMetaType::Int && type != QMetaType::LongLong))
        throw ProtocolError(QStringLiteral("%1 answered no whole number").arg(QLatin1String(method)));
    return value;
}

}  // namespace

FleetPoller::FleetPoller(int max_in_flight) : calls_(max_in_flight) {}

FleetPoller::~FleetPoller() = default;

void FleetPoller::set_controllers(const QList<OrvoSettings> &records)
{
    std::vector<std::unique_ptr<Target>> targets;
    QVector<ControllerStatus> statuses;
    for (const OrvoSettings &record : records) {
        std::unique_ptr<Target> kept;
        ControllerStatus status;
        // First match wins; the matched old slot is moved out and left null, so a second identical
        // record gets a new Target.
        for (size_t i = 0; i < targets_.size(); ++i) {
            if (targets_[i] && same_way(targets_[i]->record, record)) {
                kept = std::move(targets_[i]);
                status = statuses_[int(i)];
                break;
            }
        }
        if (!kept) {
            kept = std::make_unique<Target>();
            status = ControllerStatus();
        }
        // The record is replaced even when kept, since fields same_way ignores, like name and
        // folder, may have changed.
        kept->record = record;
        status.id = record.internal_id;
        status.name = record.name;
        status.folder = record.folder;
        status.address = address_text(record);
        targets.push_back(std::move(kept));
        statuses.append(status);
    }
    // Old targets left unmatched are destroyed here, and their proxies with them.
    targets_ = std::move(targets);
    statuses_ = std::move(statuses);
}

ServerProxy *FleetPoller::proxy_for(Target &target, QString &reason)
{
    if (target.proxy)
        return target.proxy.get();
    int port = 0;
    if (polled_through_ssh(target.record)) {
        try {
            port = tunnels_(target.record);
        } catch (const std::exception &e) {
            reason = QString::fromUtf8(e.what());
            return nullptr;
        }
    }
    target.proxy = create_server_proxy(target.record, port);
    // A non-zero tunnel_port marks the proxy as tunnelled, which poll uses to drop it after a
    // failure.
    target.tunnel_port = port;
    return target.proxy.get();
}

QByteArray FleetPoller::status_request()
{
    return ServerProxy::encode_multicall(status_calls());
}

void FleetPoller::read_status_answer(const QByteArray &answer, ControllerStatus &status)
{
    // Decoding expects the three results of status_calls, in their order.
    const auto results = ServerProxy::decode_multicall(answer, status_calls().size());
    if (!results[0].ok())
        throw XmlRpcFault(results[0].fault->first, results[0].fault->second);
    if (results[0].value.userType() != QMetaType::QString)
        throw ProtocolError(QStringLiteral("version answered no text"));
    // All three answers are checked before status is touched, so a malformed answer leaves the
    // previous version, level and exit code in place.
    const int level = whole_number(results[1], "xmlmodus");
    const int code = whole_number(results[2], "plcexitcode");
    status.version = results[0].value.toString();
    status.access_level = level;
    status.exit_code = code;
}

const QVector<ControllerStatus> &FleetPoller::poll(const std::atomic<bool> *cancel,
                                                   const std::function<void(int done, int total)> &progress)
{
    const QByteArray request = status_request();
    QVector<ParallelCalls::Request> requests;
    QVector<int> target_of;  // request index -> target index
    for (size_t i = 0; i < targets_.size(); ++i) {
        Target &target = *targets_[i];
        ControllerStatus &status = statuses_[int(i)];
        // Without a tunnel provider an SSH record sends no request at all.
        if (polled_through_ssh(target.record) && !tunnels_) {
            status.reach = ControllerStatus::Reach::ssh_not_polled;
            status.reason.clear();
            continue;
        }
        QString reason;
        ServerProxy *proxy = proxy_for(target, reason);
        if (!proxy) {
            status.reach = ControllerStatus::Reach::unreachable;
            // last_error keeps this reason after a later success, which clears only reason.
            status.reason = status.last_error = reason;
            continue;
        }
        requests.append({&proxy->transport(), request});
        target_of.append(int(i));
    }

    int done = 0;
    calls_.run(
        requests,
        [&](const ParallelCalls::Outcome &outcome) {
            // done counts every outcome, cancelled ones included, against the number of requests
            // sent rather than of controllers.
            if (progress)
                progress(++done, int(requests.size()));
            const int index = target_of[outcome.index];
            ControllerStatus &status = statuses_[index];
            status.round_trip = std::chrono::duration_cast<std::chrono::milliseconds>(outcome.elapsed);
            QString failure;
            auto reach = ControllerStatus::Reach::unreachable;
            if (outcome.error) {
                failure = outcome.error->happened();
                // An HTTP error status is an answer, if no valid one.
                if (dynamic_cast<const ProtocolError *>(outcome.error.get()))
                    reach = ControllerStatus::Reach::bad_answer;
            } else {
                try {
                    read_status_answer(outcome.answer, status);
                    status.reach = ControllerStatus::Reach::answered;
                    status.reason.clear();
                    status.last_answer = QDateTime::currentDateTimeUtc();
                    // Returning here skips the failure path, so a target that answered always
                    // keeps its proxy.
                    return;
                } catch (const RemoteError &e) {
                    failure = e.text();
                    reach = ControllerStatus::Reach::bad_answer;
                }
            }
            status.reach = reach;
            status.reason = status.last_error = failure;
            // A tunnel that broke is opened again next round.
            Target &target = *targets_[size_t(index)];
            // A direct connection keeps its proxy after a failure; only a tunnelled one is made
            // again by proxy_for next round.
            if (target.tunnel_port)
                target.proxy.reset();
        },
        cancel);
    return statuses_;
}
