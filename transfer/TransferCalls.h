// Reading the answers of the transfer methods strictly: a wrong type counts as no answer.
#pragma once

#include <QVariant>

namespace TransferCalls {

// The answer is the boolean true.
inline bool is_true(const QVariant &answer)
{
    return answer.userType() == QMetaType::Bool && answer.toBool();
}

// The answer carries bytes (XML-RPC base64).
inline bool is_bytes(const QVariant &answer) { return answer.userType() == QMetaType::QByteArray; }

inline bool is_int(const QVariant &answer)
{
    return answer.userType() == QMetaType::Int || answer.userType() == QMetaType::LongLong;
}

}  // namespace TransferCalls
