// The kind of a failed connect attempt.
#pragma once

#include <QMetaType>

enum class ConnectionFail : int {
    NO_XML_RPC = 1,
    SSH_CONNECT = 2,
    SSH_AUTH = 4,
    NO_XML_RPC_VIA_TUNNEL = 9,
};
Q_DECLARE_METATYPE(ConnectionFail)
