// XML-RPC encoding of requests and decoding of responses.
//
// Values are QVariants: int/qlonglong (int, i4, i8), bool (boolean), double, QString (string),
// QByteArray (base64), QDateTime (dateTime.iso8601), QVariantList (array), QVariantMap (struct);
// nil decodes to a null QVariant. Requests never carry nil values.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace xmlrpc {

// Deepest nesting of arrays and structs accepted in a response.
inline constexpr int MAX_DEPTH = 64;

// Throws std::invalid_argument for values that XML-RPC cannot carry.
QByteArray encode_request(const QString &method, const QVariantList &params);

// Returns the single result value. Throws XmlRpcFault for a fault response and ProtocolError for
// anything that is not a well-formed response.
QVariant decode_response(const QByteArray &body);

// Encodes a response or a fault (used for test fixtures and fuzzing seeds).
QByteArray encode_response(const QVariant &value);
QByteArray encode_fault(int code, const QString &text);

}  // namespace xmlrpc
