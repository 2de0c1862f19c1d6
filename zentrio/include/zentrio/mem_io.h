// Memory values: module settings fixed by the configuration.
#pragma once

#include "zentrio/io_base.h"

namespace zentrio {

// Reads the configured value, not the buffer: an integer (little-endian,
// unsigned) up to 64 bits, a text (or raw bytes) above.
class MemIO : public IOBase {
 public:
  using IOBase::IOBase;
  Value value() const override;
  Value defaultvalue() const override;
};

}  // namespace zentrio
