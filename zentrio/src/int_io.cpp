/*
 * Integer views over a device buffer. IntIO decodes and encodes its byte span as a signed or
 * unsigned integer in the configured byte order, IntIOCounter adds a reset request for one
 * counter, and IntIOReplaceable forwards replace_io to replace_io_impl. Reads and writes go
 * through IOBase's read_into, read_span and write_raw, which take the device lock, while range
 * checks and conversion rules live in IOBase's bytes_to_int and int_to_bytes.
 */
#include "zentrio/int_io.h"

#include <algorithm>
#include <array>

#include "module_state.h"
#include "text.h"
#include "zentrio/device.h"
#include "zentrio/errors.h"

namespace zentrio {

using detail::fmt;

StructIO& replace_io_impl(IOBase& parent, const std::string& name, const std::string& frm, const ReplaceOptions& opts);

Value IntIO::value() const {
  const auto n = static_cast<std::size_t>(length_);
  // Up to 8 bytes are copied into a stack array; wider IOs read an allocated copy.
  if (n <= 8) {
    std::array<std::uint8_t, 8> buf{};
    read_into(buf.data());
    return bytes_to_int(buf.data(), n, signed_);
  }
  Bytes b = read_span();
  return bytes_to_int(b.data(), n, signed_);
}

std::int64_t IntIO::get_intvalue() const { return value().as_int(); }

void IntIO::set_value(const Value& value) {
  if (readonly()) refuse_readonly();
  // Signed 64-bit values take set_intvalue's fast path; other integer kinds, such as unsigned
  // 64-bit or bool, go through int_to_bytes.
  if (auto* i = std::get_if<std::int64_t>(&value.storage())) {
    set_intvalue(*i);
    return;
  }
  if (!value.is_int() && !value.is_bool()) {
    throw TypeError(fmt("argument value of io '{0}' must be an integer, not {1}", name_, value.type_name()));
  }
  Bytes b = int_to_bytes(value, signed_, byteorder_);
  write_raw(b.data());
}

void IntIO::set_intvalue(std::int64_t v) {
  const auto n = static_cast<std::size_t>(length_);
  if (readonly()) refuse_readonly();
  // Fast path without allocation for the usual sizes.
  if (n >= 1 && n <= 8) {
    // Range check per width, e.g. 2 bytes hold -32768 to 32767 when signed and 0 to 65535 when
    // unsigned; at 8 bytes any signed value fits, and an unsigned one needs only v >= 0.
    bool fits = signed_ ? (n == 8 || (v >= -(std::int64_t{1} << (8 * n - 1)) && v < (std::int64_t{1} << (8 * n - 1))))
                        : (v >= 0 && (n == 8 || static_cast<std::uint64_t>(v) < (std::uint64_t{1} << (8 * n))));
    if (fits) {
      std::array<std::uint8_t, 8> buf{};
      auto u = static_cast<std::uint64_t>(v);
      // Fills the bytes low-order first and reverses them for big endian, e.g. 0x1234 in 2 bytes
      // gives 34 12, or 12 34 in big endian.
      for (std::size_t i = 0; i < n; ++i) buf[i] = static_cast<std::uint8_t>(u >> (8 * i));
      if (byteorder_ == "big") std::reverse(buf.begin(), buf.begin() + static_cast<long>(n));
      write_raw(buf.data());
      return;
    }
  }
  // Wide IOs and values out of range take the general path, which also reports the error.
  Bytes b = int_to_bytes(Value(v), signed_, byteorder_);
  write_raw(b.data());
}

Value IntIO::defaultvalue() const {
  Bytes d = detail::IOAccess::default_bytes(*this);
  return bytes_to_int(d.data(), d.size(), signed_);
}

void IntIO::set_byteorder(const std::string& order) {
  if (order != "little" && order != "big") throw ValueError("byteorder must be 'little' or 'big'");
  if (order == byteorder_) return;
  // Stored default bytes are flipped so that they still mean the same number under the new order.
  if (auto* b = std::get_if<Bytes>(&default_)) std::reverse(b->begin(), b->end());
  byteorder_ = order;
}

IntIOCounter::IntIOCounter(int counter_id, Device& parent, const IOConfig& cfg, int iotype, std::string byteorder,
                           bool is_signed)
    : IntIO(parent, cfg, iotype, std::move(byteorder), is_signed), counter_id_(counter_id) {
  if (counter_id < 0 || counter_id > 15) throw ValueError("counter_id must be 0 - 15");
  // The argument holds the low byte of the device position, a zero byte and the 16-bit counter
  // mask low byte first; counter 9 gives mask 0x0200, i.e. bytes 00 02.
  unsigned mask = 1u << counter_id;
  reset_arg_ = {static_cast<std::uint8_t>(parent.position() & 0xFF), 0, static_cast<std::uint8_t>(mask & 0xFF),
                static_cast<std::uint8_t>(mask >> 8)};
}

bool IntIOCounter::reset() {
  auto& st = mst();
  if (st.monitoring()) throw RuntimeError("can not reset counter, while system is in monitoring mode");
  if (st.simulator()) throw RuntimeError("can not reset counter, while system is in simulator mode");
  Bytes arg = reset_arg_;
  try {
    st.request(detail::KAVRIN_RESET_COUNTER, arg);
  } catch (const detail::IoFailure& e) {
    // The error action name carries the module's action prefix.
    st.gotioerror(std::string(st.action_prefix()) + "iorst", e.what());
    return false;
  }
  return true;
}

StructIO& IntIOReplaceable::replace_io(const std::string& name, const std::string& frm, const ReplaceOptions& opts) {
  return replace_io_impl(*this, name, frm, opts);
}

}  // namespace zentrio
