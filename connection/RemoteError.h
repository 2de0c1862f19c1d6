// Failures of remote calls. A fault answer of the service stays distinguishable from a failure
// of the transport or of the answer's format.
#pragma once

#include <QString>

#include <stdexcept>

class RemoteError : public std::runtime_error {
public:
    explicit RemoteError(const QString &text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString &text() const { return text_; }
    // Name of the kind of failure, for the log beside the text.
    virtual QString kind_name() const = 0;
    // What happened, in a sentence for the user; the technical text where none is known.
    virtual QString happened() const { return text_; }

private:
    QString text_;
};

// The service answered with an XML-RPC fault.
class XmlRpcFault : public RemoteError {
public:
    XmlRpcFault(int code, const QString &fault_string)
        : RemoteError(QStringLiteral("<Fault %1: '%2'>").arg(code).arg(fault_string)), code_(code),
          fault_string_(fault_string)
    {
    }
    int code() const { return code_; }
    const QString &fault_string() const { return fault_string_; }
    QString kind_name() const override { return QStringLiteral("Fault"); }

private:
    int code_;
    QString fault_string_;
};

// The request did not reach the service or its answer did not arrive whole (refused, timed out,
// connection lost, answer too large).
class TransportError : public RemoteError {
public:
    TransportError(const QString &text, const QString &kind, const QString &happened = {})
        : RemoteError(text), kind_(kind), happened_(happened)
    {
    }
    QString kind_name() const override { return kind_; }
    QString happened() const override { return happened_.isEmpty() ? text() : happened_; }

private:
    QString kind_;
    QString happened_;
};

// The answer was larger than the transport takes.
class ResponseTooLarge final : public TransportError {
public:
    explicit ResponseTooLarge(const QString &text) : TransportError(text, QStringLiteral("TransportError")) {}
};

// An answer arrived but is no valid XML-RPC response (HTTP error status, not XML, wrong structure).
class ProtocolError : public RemoteError {
public:
    using RemoteError::RemoteError;
    QString kind_name() const override { return QStringLiteral("ProtocolError"); }
};

// The connection manager could not make the call at all (not connected, lock not available).
class ConnectionError : public RemoteError {
public:
    using RemoteError::RemoteError;
    QString kind_name() const override { return QStringLiteral("ConnectionError"); }
};
