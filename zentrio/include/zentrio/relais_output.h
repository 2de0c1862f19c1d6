// Relay outputs of the relay module with their switching-cycle counters.
#pragma once

#include <array>
#include <cstdint>

#include "zentrio/int_io.h"

namespace zentrio {

// A relay output configured as a single bit.
class RelaisOutput : public IOBase {
 public:
  using IOBase::IOBase;
  // Switching cycles of this relay; the largest 32-bit value when the driver failed.
  std::uint32_t get_switching_cycles() const;
  std::uint32_t switching_cycles() const { return get_switching_cycles(); }
};

// All relay outputs configured as one byte.
class IntRelaisOutput : public IntIO {
 public:
  using IntIO::IntIO;
  // Switching cycles of the four relays in order.
  std::array<std::uint32_t, 4> get_switching_cycles() const;
  std::array<std::uint32_t, 4> switching_cycles() const { return get_switching_cycles(); }
};

}  // namespace zentrio
