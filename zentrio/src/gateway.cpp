/*
 * Maps an IO kind to a device's input, output or memory span, and lets a virtual device reset its
 * inputs to their defaults and write them into the process image.
 */
#include "zentrio/gateway.h"

#include "module_state.h"
#include "zentrio/errors.h"

namespace zentrio {

// Any other kind gives an empty span.
Span Gateway::span_of(int kind) const {
  switch (kind) {
    case INP: return span_inp();
    case OUT: return span_out();
    case MEM: return span_mem();
    default: return {};
  }
}

bool Virtual::writeinputdefaults() {
  auto& st = mst();
  if (st.monitoring()) throw RuntimeError("can not write process image, while system is in monitoring mode");
  auto inputs = get_inputs();
  // The defaults go into the device buffer under the device lock, which stays held while the input
  // span is written out.
  std::lock_guard<std::mutex> lk(detail::DeviceAccess::lock(*this));
  for (const auto& io : inputs) detail::IOAccess::force_default_locked(*io);
  Span span = span_inp();
  if (span.size() == 0) return true;
  try {
    const Bytes& buf = detail::DeviceAccess::buffer(*this);
    // The target is the device offset plus the span start, e.g. offset 100 and start 6 write from
    // byte 106.
    st.write(static_cast<std::size_t>(offset() + span.start),
             std::span<const std::uint8_t>(buf.data() + span.start, static_cast<std::size_t>(span.size())));
  } catch (const detail::IoFailure& e) {
    st.gotioerror("write_inp_def", e.what());
    return false;
  }
  return true;
}

}  // namespace zentrio
