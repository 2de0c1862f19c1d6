/*
 * Reads relay switching-cycle counters from the controller driver. relay_cycles fills a buffer
 * with the device position and decodes four 32-bit counters from the driver's reply. RelaisOutput
 * returns the counter of its own bit, IntRelaisOutput all four.
 */
#include "zentrio/relais_output.h"

#include "module_state.h"
#include "text.h"
#include "zentrio/device.h"
#include "zentrio/errors.h"

namespace zentrio {

namespace {

// Switching cycles of the four relays of a device; all 0xFFFFFFFF when the driver failed.
std::array<std::uint32_t, 4> relay_cycles(detail::ModuleState& st, const Device& dev) {
  // Byte 0 carries the device position; bytes 1 to 16 receive four little-endian 32-bit counters.
  Bytes arg(17, 0);
  arg[0] = static_cast<std::uint8_t>(dev.position() & 0xFF);
  if (st.channel() == detail::Channel::Controller) {
    try {
      std::lock_guard<std::mutex> lk(st.handle_lock);
      st.h().ioctl(detail::KAVRIN_RELAY_CYCLES, arg);
    } catch (const detail::IoFailure& e) {
      // Filling with 0xFF makes each decoded counter 0xFFFFFFFF after a driver failure.
      arg.assign(17, 0xFF);
      st.gotioerror("rocounter", e.what());
    }
  } else if (st.channel() == detail::Channel::Network) {
    throw RuntimeError("Can not be called over network via OrvoNetIO");
  }
  // On a channel that is neither controller nor network nothing is read, so every counter decodes
  // to 0.
  std::array<std::uint32_t, 4> out{};
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t* p = arg.data() + 1 + 4 * i;
    // Bytes 10 27 00 00 give 0x2710, which is 10000 cycles.
    out[static_cast<std::size_t>(i)] = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
  }
  return out;
}

}  // namespace

std::uint32_t RelaisOutput::get_switching_cycles() const {
  // Only bits 0 to 3 have a counter.
  if (bitshift_ > 3) {
    throw IndexError(detail::fmt("relay output '{0}' has no switching cycle counter for bit {1}", name_, bitshift_));
  }
  return relay_cycles(mst(), device())[static_cast<std::size_t>(bitshift_)];
}

std::array<std::uint32_t, 4> IntRelaisOutput::get_switching_cycles() const { return relay_cycles(mst(), device()); }

}  // namespace zentrio
