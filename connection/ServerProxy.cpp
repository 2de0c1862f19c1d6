/*
 * Turns method calls into XML-RPC request bodies, posts them through the owned HttpTransport and
 * decodes the answers. A multicall packs each Call as a struct of `methodName` and `params` into
 * one system.multicall request and splits the answer into per-call values or faults.
 * create_server_proxy picks the endpoint from the settings and the tunnel port.
 */
#include "connection/ServerProxy.h"

#include "connection/HttpUrl.h"
#include "connection/OrvoSettings.h"
#include "connection/RemoteError.h"
#include "connection/XmlRpcCodec.h"

#include <QUrl>

#include <stdexcept>

ServerProxy::ServerProxy(std::unique_ptr<HttpTransport> transport) : transport_(std::move(transport)) {}

ServerProxy::~ServerProxy() = default;

namespace {

QByteArray encode_call(const QString &method, const QVariantList &args)
{
    try {
        return xmlrpc::encode_request(method, args);
    } catch (const std::invalid_argument &e) {
        // Codec errors become ProtocolError naming the method, so callers see only the exception
        // types the header lists.
        throw ProtocolError(QStringLiteral("Can not encode call of %1: %2").arg(method, QString::fromUtf8(e.what())));
    }
}

}  // namespace

QVariant ServerProxy::call(const QString &method, const QVariantList &args)
{
    return xmlrpc::decode_response(transport_->post(encode_call(method, args)));
}

QVector<ServerProxy::Result> ServerProxy::multicall(const QVector<Call> &calls)
{
    return decode_multicall(transport_->post(encode_multicall(calls)), calls.size());
}

QByteArray ServerProxy::encode_multicall(const QVector<Call> &calls)
{
    QVariantList batch;
    batch.reserve(calls.size());
    for (const Call &c : calls)
        batch.append(QVariantMap{{QStringLiteral("methodName"), c.method}, {QStringLiteral("params"), c.args}});
    return encode_call(QStringLiteral("system.multicall"), QVariantList{QVariant(batch)});
}

QVector<ServerProxy::Result> ServerProxy::decode_multicall(const QByteArray &body, int count)
{
    const QVariant answer = xmlrpc::decode_response(body);
    // Unless the answer is a list of exactly `count` items, the whole batch fails.
    if (answer.userType() != QMetaType::QVariantList || answer.toList().size() != count)
        throw ProtocolError(QStringLiteral("Invalid system.multicall answer"));

    QVector<Result> results;
    results.reserve(count);
    for (const QVariant &item : answer.toList()) {
        Result result;
        const QVariantMap map = item.toMap();
        // A one-element list is a value, and a struct with faultCode is a fault (a missing
        // faultString gives empty text). Any other item is fault -32600. For example, [[5],
        // {faultCode 1}, 7] yields 5, fault 1, and fault -32600.
        if (item.userType() == QMetaType::QVariantList && item.toList().size() == 1)
            result.value = item.toList().constFirst();
        else if (item.userType() == QMetaType::QVariantMap && map.contains(QStringLiteral("faultCode")))
            result.fault = {{map.value(QStringLiteral("faultCode")).toInt(), map.value(QStringLiteral("faultString")).toString()}};
        else
            result.fault = {{-32600, QStringLiteral("Invalid result in system.multicall answer")}};
        results.append(result);
    }
    return results;
}

std::unique_ptr<ServerProxy> create_server_proxy(const OrvoSettings &settings, int ssh_tunnel_port)
{
    std::unique_ptr<HttpTransport> transport;
    if (ssh_tunnel_port == 0 && settings.is_unix_socket())
        transport = std::make_unique<UnixStreamTransport>(settings.address, settings.timeout);
    else if (ssh_tunnel_port != 0)
        transport = std::make_unique<HttpTransport>(QStringLiteral("http://127.0.0.1:%1/RPC2").arg(ssh_tunnel_port), settings.timeout);
    else if (settings.ssh_use_tunnel)
        transport = std::make_unique<HttpTransport>(QStringLiteral("http://127.0.0.1:%1/RPC2").arg(settings.port), settings.timeout);
    else
        // The address may only ever be the URL's host: other text gives an empty URL, which no request can use.
        transport = std::make_unique<HttpTransport>(
            http_url(settings.address, settings.port, QStringLiteral("/RPC2")).toString(QUrl::FullyEncoded), settings.timeout);
    return std::make_unique<ServerProxy>(std::move(transport));
}
