/*
 * Runs one program action over a list of records in two phases. run first makes a proxy for each
 * record in order on the calling thread. It keeps the proxies in proxies_made_ at the same index
 * as the results, and marks any record whose proxy cannot be made as failed and unreachable. Then
 * pass sends one parameterless XML-RPC method (plcstop, plcstart, or both in that order) at once
 * through calls_ to every result still running. Results still running after the last pass become
 * done, and proxies_made_ is emptied so no proxy outlives run.
 */
#include "fleet/FleetBatch.h"

#include "connection/RemoteError.h"
#include "connection/ServerProxy.h"
#include "connection/XmlRpcCodec.h"

#include <QCoreApplication>

#include <stdexcept>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("FleetBatch", text);
}

// The service's answer means the method did its work: plcstart answers 0 when started,
// plcstop anything but none when stopped.
bool succeeded(const QString &method, const QVariant &value)
{
    if (method == QLatin1String("plcstart")) {
        bool ok = false;
        // For plcstart the answer must be an integer 0 that is not a boolean: a boolean false
        // converts to 0 with ok set, so only the type check rejects it; 1 or a string that does
        // not convert also fails.
        return value.toInt(&ok) == 0 && ok && value.userType() != QMetaType::Bool;
    }
    return !value.isNull();
}

}  // namespace

FleetBatch::FleetBatch(ProxyFactory proxies, int max_in_flight) : proxies_(std::move(proxies)), calls_(max_in_flight) {}

FleetBatch::~FleetBatch() = default;

QString FleetBatch::action_name(ProgramAction action)
{
    switch (action) {
    case ProgramAction::start: return QStringLiteral("start");
    case ProgramAction::stop: return QStringLiteral("stop");
    case ProgramAction::restart: return QStringLiteral("restart");
    }
    return {};
}

QVector<BatchResult> FleetBatch::run(ProgramAction action, const QList<OrvoSettings> &records, const Progress &progress,
                                     const std::atomic<bool> *cancel)
{
    QVector<BatchResult> results;
    proxies_made_.clear();
    for (const OrvoSettings &record : records) {
        BatchResult result;
        result.id = record.internal_id;
        result.name = record.name;
        result.folder = record.folder;
        results.append(result);
    }
    // A null proxy is pushed for a failed record too, so proxies_made_[i] always belongs to
    // results[i]; pass dereferences only entries whose result is running.
    for (int i = 0; i < records.size(); ++i) {
        std::unique_ptr<ServerProxy> proxy;
        try {
            // Once cancel is set, each remaining record fails as unreachable with reason
            // Cancelled, without the factory being called.
            if (cancel && cancel->load())
                throw std::runtime_error("Cancelled");
            proxy = proxies_(records[i]);
            results[i].state = BatchResult::State::running;
        } catch (const std::exception &e) {
            results[i].state = BatchResult::State::failed;
            results[i].unreachable = true;
            results[i].reason = QString::fromUtf8(e.what());
        }
        proxies_made_.push_back(std::move(proxy));
        if (progress)
            progress(i, results[i]);
    }
    // A restart runs both passes; the plcstart pass only picks up results the plcstop pass left
    // running, so a controller whose stop failed is not started.
    if (action != ProgramAction::start)
        pass(QStringLiteral("plcstop"), results, progress, cancel);
    if (action != ProgramAction::stop)
        pass(QStringLiteral("plcstart"), results, progress, cancel);
    // Successes reach progress only here, once, after the last pass.
    for (int i = 0; i < results.size(); ++i) {
        if (results[i].state == BatchResult::State::running) {
            results[i].state = BatchResult::State::done;
            if (progress)
                progress(i, results[i]);
        }
    }
    proxies_made_.clear();
    return results;
}

void FleetBatch::pass(const QString &method, QVector<BatchResult> &results, const Progress &progress,
                      const std::atomic<bool> *cancel)
{
    const QByteArray body = xmlrpc::encode_request(method, {});
    QVector<ParallelCalls::Request> requests;
    // result_of maps a request's position, which ParallelCalls reports as outcome.index, back to
    // the position of its result.
    QVector<int> result_of;
    for (int i = 0; i < results.size(); ++i) {
        if (results[i].state != BatchResult::State::running)
            continue;
        requests.append({&proxies_made_[size_t(i)]->transport(), body});
        result_of.append(i);
    }
    calls_.run(
        requests,
        [&](const ParallelCalls::Outcome &outcome) {
            const int i = result_of[outcome.index];
            BatchResult &result = results[i];
            if (outcome.error) {
                result.state = BatchResult::State::failed;
                // Only a TransportError, which includes a call cancelled by ParallelCalls, marks
                // the controller unreachable; a ProtocolError means it did answer.
                result.unreachable = dynamic_cast<const TransportError *>(outcome.error.get()) != nullptr;
                result.reason = outcome.error->happened();
            } else {
                try {
                    const QVariant value = xmlrpc::decode_response(outcome.answer);
                    // A successful answer leaves the state running, for the next pass or for run
                    // to mark done.
                    if (!succeeded(method, value)) {
                        result.state = BatchResult::State::failed;
                        result.reason = tr("%1 answered %2").arg(method, value.toString());
                    }
                } catch (const XmlRpcFault &e) {
                    result.state = BatchResult::State::failed;
                    result.reason = e.fault_string();
                } catch (const RemoteError &e) {
                    result.state = BatchResult::State::failed;
                    result.reason = tr("Invalid answer: %1").arg(e.text());
                }
            }
            if (result.state == BatchResult::State::failed && progress)
                progress(i, result);
        },
        cancel);
}
