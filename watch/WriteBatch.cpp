/*
 * Collects the outputs of one pass and sends them as ps_setvalue calls, either in one multicall
 * through ServerProxy (run) or one by one through a caller's function (run_each). Both paths turn
 * each answer into a Result through parse, and results follow the order of the writes. error_text
 * then turns the refused results into message lines, taking device names from a DeviceList.
 */
#include "watch/WriteBatch.h"

#include "connection/RemoteError.h"
#include "connection/ServerProxy.h"

#include <QCoreApplication>

void WriteBatch::add(int position, const QString &name, const QVariant &value)
{
    writes_.append({position, name, value});
}

QVector<WriteBatch::Result> WriteBatch::run(ServerProxy &proxy) const
{
    QVector<Result> results;
    // With nothing to write, no request is sent at all.
    if (writes_.isEmpty())
        return results;
    QVector<ServerProxy::Call> calls;
    for (const Write &w : writes_)
        calls.append({QStringLiteral("ps_setvalue"), {w.position, w.name, w.value}});
    QVector<ServerProxy::Result> answers;
    try {
        // One request for all writes; a RemoteError means the whole batch failed.
        answers = proxy.multicall(calls);
    } catch (const RemoteError &e) {
        // Every write gets the same error text and is marked undelivered, so all of them may be
        // sent again.
        for (const Write &w : writes_)
            results.append({w.position, w.name, false, e.text(), false});
        return results;
    }
    for (int i = 0; i < writes_.size(); ++i) {
        const ServerProxy::Result &a = answers[i];
        // A fault element is a refusal by the service; its code and text form the message, and
        // delivered keeps its default of true.
        if (!a.ok())
            results.append({writes_[i].position, writes_[i].name, false,
                            QStringLiteral("<Fault %1: '%2'>").arg(a.fault->first).arg(a.fault->second)});
        else
            results.append(parse(writes_[i], a.value));
    }
    return results;
}

QVector<WriteBatch::Result> WriteBatch::run_each(const std::function<QVariant(const Write &)> &call) const
{
    QVector<Result> results;
    for (const Write &w : writes_) {
        // An invalid answer means the call could not be made, so the write counts as undelivered
        // rather than refused.
        const QVariant answer = call(w);
        if (!answer.isValid())
            results.append({w.position, w.name, false, QStringLiteral("No answer of ps_setvalue"), false});
        else
            results.append(parse(w, answer));
    }
    return results;
}

WriteBatch::Result WriteBatch::parse(const Write &write, const QVariant &answer)
{
    // A single nested list is unwrapped first, so [[3, "out", true, ""]] is read as [3, "out",
    // true, ""].
    QVariantList list = answer.toList();
    // Some services wrap the answer once more.
    if (list.size() == 1 && list[0].userType() == QMetaType::QVariantList)
        list = list[0].toList();
    // Anything but four elements with a bool third counts as a refusal that did reach the service.
    if (answer.userType() != QMetaType::QVariantList || list.size() != 4 || list[2].userType() != QMetaType::Bool)
        return {write.position, write.name, false, QStringLiteral("Invalid answer of ps_setvalue")};
    bool ok = false;
    const int position = list[0].toInt(&ok);
    // The service's position is used when it converts to an int; otherwise the write's own
    // position is kept.
    return {ok ? position : write.position, list[1].toString(), list[2].toBool(), list[3].toString()};
}

QString WriteBatch::error_text(const QVector<Result> &results, const DeviceList &devices)
{
    QString text;
    // Undelivered writes also have ok false, so they get a line too.
    for (const Result &r : results)
        if (!r.ok)
            text += QCoreApplication::translate("DebugControl", "Error setting value for device '%1', output '%2': %3\n")
                        .arg(devices.name(r.position), r.name, r.message);
    return text;
}
