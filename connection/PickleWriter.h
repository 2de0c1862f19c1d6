// Writes plain values (see PickleValue) in the pickle serialisation format, as Python's own
// pickle module reads them.
#pragma once

#include "connection/PickleValue.h"

#include <QByteArray>

class PickleWriter final {
public:
    // Protocol 2 to 5. Byte strings need protocol 3 and byte arrays protocol 5 (older protocols
    // can only express them as calls of named functions); throws std::invalid_argument for them,
    // for other protocols and for values nested deeper than PickleReader accepts.
    static QByteArray write(const PickleValue &value, int protocol = 4);
};
