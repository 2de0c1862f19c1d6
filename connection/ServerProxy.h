// An XML-RPC proxy: calls methods of one service over its own HTTP connection.
#pragma once

#include "connection/HttpTransport.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <memory>
#include <optional>

class OrvoSettings;
class XmlRpcFault;

class ServerProxy final {
public:
    explicit ServerProxy(std::unique_ptr<HttpTransport> transport);
    ~ServerProxy();

    // Calls one method. Throws XmlRpcFault, TransportError or ProtocolError.
    QVariant call(const QString &method, const QVariantList &args = {});

    struct Call {
        QString method;
        QVariantList args;
    };
    struct Result {
        QVariant value;
        std::optional<std::pair<int, QString>> fault;  // code and text of a failed call
        bool ok() const { return !fault.has_value(); }
    };
    // Sends the calls as one system.multicall batch; returns one result per call, in order.
    // Throws like call() when the batch as a whole fails.
    QVector<Result> multicall(const QVector<Call> &calls);

    // The two ends of a multicall, for callers that move the bytes themselves (many controllers
    // at once). encode_multicall throws ProtocolError for values XML-RPC cannot carry;
    // decode_multicall throws like multicall() when the batch as a whole failed.
    static QByteArray encode_multicall(const QVector<Call> &calls);
    static QVector<Result> decode_multicall(const QByteArray &answer, int count);

    const HttpTransport &transport() const { return *transport_; }
    HttpTransport &transport() { return *transport_; }

private:
    std::unique_ptr<HttpTransport> transport_;
};

// Builds the proxy for a saved connection, or for the local end of its SSH tunnel.
std::unique_ptr<ServerProxy> create_server_proxy(const OrvoSettings &settings, int ssh_tunnel_port = 0);
