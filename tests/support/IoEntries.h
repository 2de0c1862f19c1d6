// IO entries for tests that build process images and traces by hand.
#pragma once

#include "iodata/IoDescriptionMap.h"

#include <QString>

namespace test_io {

inline IoEntry entry(const QString &name, int address, int length, int bit = -1, bool is_signed = false)
{
    IoEntry e;
    e.name = name;
    e.byte_address = address;
    e.byte_length = length;
    e.bit_address = bit;
    e.is_signed = is_signed;
    return e;
}

}  // namespace test_io
