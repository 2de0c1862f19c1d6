/*
 * IOBase describes one IO as a byte slice or a single bit inside its device's buffer, with a
 * default value, an address in the process image and entries in the device's table of event
 * callbacks. The constructor derives slice, bit mask and absolute address from the config and
 * prepares the set-bit request arguments. Buffer access takes the device mutex and checks the
 * slice against the buffer size; on a device with shared_ set, each write records the IO in the
 * device's pending list, and write_to_procimg_locked later pushes one IO out, as a set-bit request
 * for bits or as a plain write otherwise. The detail::IOAccess helpers hand the lock, buffer and
 * defaults to other code, and wait blocks on the writer's newdata signal until the value changes.
 */
#include "zentrio/io_base.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

#include "module_state.h"
#include "text.h"
#include "zentrio/device.h"
#include "zentrio/errors.h"

namespace zentrio {

using detail::fmt;

namespace detail {

std::mutex& IOAccess::device_lock(const IOBase& io) { return DeviceAccess::lock(io.device()); }
Bytes& IOAccess::buffer(const IOBase& io) { return DeviceAccess::buffer(io.device()); }

// An unset default counts as zero bytes of the IO's length.
Bytes IOAccess::default_bytes(const IOBase& io) {
  if (auto* b = std::get_if<Bytes>(&io.default_)) return *b;
  return Bytes(static_cast<std::size_t>(io.length_), 0);
}

bool IOAccess::default_bit(const IOBase& io) {
  if (auto* b = std::get_if<bool>(&io.default_)) return *b;
  return false;
}

// The caller must already hold the device lock; an IO that ends past the buffer is skipped without
// error.
void IOAccess::force_default_locked(IOBase& io) {
  Bytes& buf = buffer(io);
  if (static_cast<std::size_t>(io.slc_stop_) > buf.size()) return;
  if (io.is_bit()) {
    bool on = default_bit(io);
    auto& byte = buf[static_cast<std::size_t>(io.slc_start_)];
    byte = on ? (byte | io.bitmask_) : (byte & ~io.bitmask_);
  } else {
    Bytes d = default_bytes(io);
    std::copy(d.begin(), d.end(), buf.begin() + io.slc_start_);
  }
}

}  // namespace detail

IOBase::IOBase(Device& parent, const IOConfig& cfg, int iotype, std::string byteorder, bool is_signed,
               bool defaultvalue_unset)
    : parent_(&parent),
      name_(cfg.name),
      bmk_(cfg.bmk),
      index_(cfg.index),
      iotype_(iotype),
      bitlength_(cfg.bitlength),
      byteorder_(std::move(byteorder)),
      signed_(is_signed),
      export_flags_(cfg.export_flags & 3) {
  if (byteorder_ != "little" && byteorder_ != "big") throw ValueError("byteorder must be 'little' or 'big'");
  if (cfg.byte_address < 0 || cfg.bitlength < 0) throw ValueError(fmt("address of io '{0}' must not be negative", name_));
  // A bit address above 7 moves into later bytes, e.g. byte 10 and bit 13 give slice start 11,
  // shift 5 and mask 0x20.
  if (cfg.bit_address >= 0) {
    bitshift_ = cfg.bit_address % 8;
    bitmask_ = static_cast<std::uint8_t>(1u << bitshift_);
    slc_start_ = cfg.byte_address + cfg.bit_address / 8;
    slc_stop_ = slc_start_ + 1;
    length_ = bitshift_ == 0 ? 1 : 0;
  } else {
    // Any remainder of bitlength is dropped, so 12 bits make a 1-byte IO.
    length_ = cfg.bitlength / 8;
    slc_start_ = cfg.byte_address;
    slc_stop_ = slc_start_ + length_;
  }
  // address_ is absolute in the process image: device offset plus slice start.
  address_ = parent.offset() + slc_start_;
  if (address_ >= static_cast<int>(PROCESS_IMAGE_SIZE)) throw IndexError(fmt("byte '{0}' does not exist", address_));
  int end = parent.offset() + slc_stop_;
  if (end > static_cast<int>(PROCESS_IMAGE_SIZE)) {
    throw IndexError(fmt("io '{0}' at byte {1} with {2} bytes exceeds the process image", name_, address_,
                         slc_stop_ - slc_start_));
  }
  if (is_bit()) {
    // The request holds the address low byte, high byte and bit number, e.g. address 300, bit 3
    // gives 2C 01 03; the "on" variant adds a trailing 1.
    setbit_off_ = {static_cast<std::uint8_t>(address_ & 0xFF), static_cast<std::uint8_t>(address_ >> 8),
                   static_cast<std::uint8_t>(bitshift_)};
    setbit_on_ = setbit_off_;
    setbit_on_.push_back(1);
  }
  convert_default(cfg.defaultvalue, defaultvalue_unset);
}

IOBase::~IOBase() = default;

detail::ModuleState& IOBase::mst() const { return detail::state_of(parent_->module()); }

void IOBase::convert_default(const Value& raw, bool unset) {
  // Only an unset default given as None stays empty (monostate).
  if (unset && raw.is_none()) {
    default_ = std::monostate{};
    return;
  }
  if (is_bit()) {
    bool on = false;
    // For bits, text is parsed as an integer, and text that is not a number counts as off.
    if (raw.is_bool() || raw.is_int()) on = raw.truth();
    else if (raw.is_text()) on = detail::parse_int(raw.as_text()).value_or(0) != 0;
    else if (raw.is_bytes()) on = raw.truth();
    default_ = on;
    return;
  }
  const auto n = static_cast<std::size_t>(length_);
  std::optional<Value> number;
  if (raw.is_bool() || raw.is_int()) {
    // Negative integers are never encoded; with no bytes or text to fall back on they end up as
    // zero bytes.
    bool negative = raw.is_int() && std::holds_alternative<std::int64_t>(raw.storage()) && raw.as_int() < 0;
    if (!negative) number = raw;
  } else if (raw.is_text()) {
    const std::string& s = raw.as_text();
    // Only text made entirely of digits is read as a number; other text is stored as raw
    // characters further down.
    if (!s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return c >= '0' && c <= '9'; })) {
      auto v = detail::parse_int(s);
      if (!v) throw ValueError(fmt("default value {0} of io '{1}' does not fit into {2} bytes", s, name_, n));
      number = Value(*v);
    }
  }
  if (number) {
    try {
      // Defaults are encoded as unsigned in the IO's byte order, and an overflow is reported with
      // the IO's name and width.
      default_ = int_to_bytes(*number, false, byteorder_);
    } catch (const ValueError&) {
      throw ValueError(fmt("default value {0} of io '{1}' does not fit into {2} bytes", number->repr(), name_, n));
    }
  } else if (raw.is_bytes()) {
    if (raw.as_bytes().size() != n) {
      throw ValueError(fmt("given bytes for default value must have a length of {0} but {1} was given", n,
                           raw.as_bytes().size()));
    }
    default_ = raw.as_bytes();
  } else if (raw.is_text() && raw.as_text().size() <= n) {
    Bytes b(raw.as_text().begin(), raw.as_text().end());
    b.resize(n, 0);
    default_ = std::move(b);
  } else {
    default_ = Bytes(n, 0);
  }
}

Value IOBase::bytes_to_int(const std::uint8_t* data, std::size_t n, bool is_signed) const {
  if (n == 0) return Value(0);
  const bool big = byteorder_ == "big";
  // at(0) is the least significant byte in either order, e.g. big endian 12 34 gives at(0) = 0x34
  // and u = 0x1234.
  auto at = [&](std::size_t i) { return big ? data[n - 1 - i] : data[i]; };  // i-th byte from the low end
  std::uint64_t u = 0;
  std::size_t low = std::min<std::size_t>(n, 8);
  for (std::size_t i = 0; i < low; ++i) u |= static_cast<std::uint64_t>(at(i)) << (8 * i);
  bool negative = is_signed && (at(n - 1) & 0x80);
  // Wider values must have pure sign fill above 8 bytes, and bit 63 must agree with the sign, or
  // the value does not fit into 64 bits.
  if (n > 8) {
    std::uint8_t fill = negative ? 0xFF : 0x00;
    for (std::size_t i = 8; i < n; ++i) {
      if (at(i) != fill) throw ValueError(fmt("value of io '{0}' does not fit into 64 bits", name_));
    }
    if (is_signed && static_cast<bool>(u >> 63) != negative) {
      throw ValueError(fmt("value of io '{0}' does not fit into 64 bits", name_));
    }
  }
  if (is_signed) {
    // Sign extension for short values, e.g. 2 bytes FF FE in little endian give u = 0xFEFF, which
    // becomes -257.
    if (n < 8 && negative) u |= ~std::uint64_t{0} << (8 * n);
    return Value(static_cast<std::int64_t>(u));
  }
  return Value(u);
}

Bytes IOBase::int_to_bytes(const Value& v, bool is_signed, const std::string& order) const {
  if (!v.is_int() && !v.is_bool()) {
    throw TypeError(fmt("argument value of io '{0}' must be an integer, not {1}", name_, v.type_name()));
  }
  const auto n = static_cast<std::size_t>(length_);
  bool is_u64 = std::holds_alternative<std::uint64_t>(v.storage());
  std::uint64_t bits = is_u64 ? v.as_uint() : static_cast<std::uint64_t>(v.as_int());
  bool negative = !is_u64 && v.as_int() < 0;
  bool fits;
  // Unsigned targets take no negatives; an unsigned 64-bit value fits a signed IO only wider than
  // 8 bytes, and a 0-byte IO holds only zero.
  if (!is_signed) {
    fits = !negative && (n >= 8 || bits < (std::uint64_t{1} << (8 * n)));
  } else if (is_u64) {
    fits = n > 8;
  } else if (n >= 8) {
    fits = true;
  } else if (n == 0) {
    fits = bits == 0;
  } else {
    std::int64_t i = v.as_int();
    std::int64_t lim = std::int64_t{1} << (8 * n - 1);
    fits = i >= -lim && i < lim;
  }
  if (!fits) {
    throw ValueError(fmt("value {0} does not fit into io '{1}' of {2} bytes ({3})", v.repr(), name_, n,
                         is_signed ? "signed" : "unsigned"));
  }
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Bytes past the eighth are filled with the sign, 0xFF for negative values.
    out[i] = i < 8 ? static_cast<std::uint8_t>(bits >> (8 * i)) : (negative ? 0xFF : 0x00);
  }
  if (order == "big") std::reverse(out.begin(), out.end());
  return out;
}

namespace {
// Synthetic IOs of base modules may point behind a too short device buffer.
void check_inside(const IOBase& io, const Bytes& buf) {
  if (static_cast<std::size_t>(io.slc_stop()) > buf.size()) {
    throw IndexError(fmt("io '{0}' lies outside of the buffer of device '{1}'", io.name(), io.device().name()));
  }
}
}  // namespace

Bytes IOBase::read_span() const {
  std::lock_guard<std::mutex> lk(parent_->lock_);
  check_inside(*this, parent_->buffer_);
  const Bytes& buf = parent_->buffer_;
  return Bytes(buf.begin() + slc_start_, buf.begin() + slc_stop_);
}

bool IOBase::get_bit() const {
  std::lock_guard<std::mutex> lk(parent_->lock_);
  check_inside(*this, parent_->buffer_);
  return (parent_->buffer_[static_cast<std::size_t>(slc_start_)] & bitmask_) != 0;
}

// Bits read as bool and anything else as raw bytes; raw() calls this base version explicitly, so
// it always gives the raw form.
Value IOBase::value() const {
  if (is_bit()) return get_bit();
  return read_span();
}

Value IOBase::raw() const { return IOBase::value(); }

// True when the bit is set or, for byte IOs, when any byte in the slice is non-zero.
IOBase::operator bool() const {
  if (is_bit()) return get_bit();
  std::lock_guard<std::mutex> lk(parent_->lock_);
  const Bytes& buf = parent_->buffer_;
  check_inside(*this, buf);
  return std::any_of(buf.begin() + slc_start_, buf.begin() + slc_stop_, [](std::uint8_t b) { return b != 0; });
}

Value IOBase::defaultvalue() const {
  if (auto* b = std::get_if<bool>(&default_)) return *b;
  if (auto* b = std::get_if<Bytes>(&default_)) return *b;
  return Value();
}

void IOBase::refuse_readonly() const {
  if (iotype_ == INP) {
    if (mst().simulator()) throw RuntimeError(fmt("can not write to output '{0}' in simulator mode", name_));
    throw RuntimeError(fmt("can not write to input '{0}'", name_));
  }
  if (iotype_ == MEM) throw RuntimeError(fmt("can not write to memory '{0}'", name_));
}

void IOBase::write_bit(bool on) {
  std::lock_guard<std::mutex> lk(parent_->lock_);
  check_inside(*this, parent_->buffer_);
  // On a shared device the IO is queued once in pending_ so that it can be pushed to the process
  // image later.
  if (parent_->shared_.load()) {
    auto& p = parent_->pending_;
    if (std::find(p.begin(), p.end(), this) == p.end()) p.push_back(this);
  }
  auto& byte = parent_->buffer_[static_cast<std::size_t>(slc_start_)];
  // The byte is rewritten only when the bit actually changes.
  if (static_cast<bool>(byte & bitmask_) != on) byte = on ? (byte | bitmask_) : (byte & ~bitmask_);
}

// The data length must equal the IO length exactly.
void IOBase::write_span_checked(const Bytes& data) {
  if (data.size() != static_cast<std::size_t>(length_)) {
    throw ValueError(fmt("'{0}' requires a bytes object of length {1}, but {2} was given", name_, length_, data.size()));
  }
  write_raw(data.data());
}

void IOBase::write_raw(const std::uint8_t* data) {
  std::lock_guard<std::mutex> lk(parent_->lock_);
  check_inside(*this, parent_->buffer_);
  if (parent_->shared_.load()) {
    auto& p = parent_->pending_;
    if (std::find(p.begin(), p.end(), this) == p.end()) p.push_back(this);
  }
  // A 0-length IO writes nothing but is still queued as pending.
  if (length_ > 0) std::memcpy(parent_->buffer_.data() + slc_start_, data, static_cast<std::size_t>(length_));
}

void IOBase::read_into(std::uint8_t* out) const {
  std::lock_guard<std::mutex> lk(parent_->lock_);
  check_inside(*this, parent_->buffer_);
  if (length_ > 0) std::memcpy(out, parent_->buffer_.data() + slc_start_, static_cast<std::size_t>(length_));
}

void IOBase::set_value(const Value& value) {
  if (readonly()) refuse_readonly();
  if (is_bit()) {
    write_bit(value.truth());
    return;
  }
  if (!value.is_bytes()) {
    throw TypeError(fmt("argument value of io '{0}' must be bytes, not {1}", name_, value.type_name()));
  }
  write_span_checked(value.as_bytes());
}

// Reads buffer_ without taking the lock, so the caller must hold the device lock.
bool IOBase::write_to_procimg_locked() {
  auto& st = mst();
  if (!parent_->shared_.load()) throw RuntimeError("device is not marked for shared_procimg");
  check_inside(*this, parent_->buffer_);
  if (is_bit()) {
    bool on = (parent_->buffer_[static_cast<std::size_t>(slc_start_)] & bitmask_) != 0;
    Bytes arg = on ? setbit_on_ : setbit_off_;
    try {
      st.request(detail::KAVRIN_SET_BIT, arg);
    } catch (const detail::IoFailure& e) {
      st.gotioerror(std::string(st.action_prefix()) + "ioset", e.what());
      return false;
    }
    return true;
  }
  try {
    st.write(static_cast<std::size_t>(address_),
             std::span<const std::uint8_t>(parent_->buffer_.data() + slc_start_, static_cast<std::size_t>(length_)));
  } catch (const detail::IoFailure& e) {
    st.gotioerror("ioset", e.what());
    return false;
  }
  return true;
}

// Event registration

void IOBase::reg(const EventFunction& func, int delay, int edge, bool as_thread, bool prefire, bool overwrite) {
  // Checks run before the device lock is taken; edge choices other than BOTH are open only to bit
  // IOs.
  if (!func.callable()) throw ValueError(fmt("registered function '{0}' is not callable", func.name()));
  if (delay < 0) throw ValueError("parameter 'delay' must be 0 or a positive integer");
  if (edge != RISING && edge != FALLING && edge != BOTH) {
    throw ValueError("parameter 'edge' must be zentrio.RISING, zentrio.FALLING or zentrio.BOTH");
  }
  if (edge != BOTH && !is_bit()) throw ValueError("parameter 'edge' can be used with bit io objects only");
  // prefire is refused once the main loop runs.
  if (prefire && mst().loop_running.load()) throw RuntimeError("prefire can not be used if mainloop is running");

  std::lock_guard<std::mutex> lk(parent_->lock_);
  auto& table = parent_->events_;
  auto it = table.find(this);
  if (it != table.end()) {
    // The same function may be registered for RISING and FALLING separately, but not twice for one
    // edge, and not alongside BOTH.
    for (const IOEvent& ev : it->second) {
      if (!ev.func.same(func)) continue;
      if (ev.edge == BOTH || edge == BOTH) {
        if (is_bit()) {
          throw ValueError(fmt("io '{0}' with function '{1}' already in list with edge '{2}' - edge '{3}' not allowed anymore",
                               name_, func.name(), consttostr(ev.edge), consttostr(edge)));
        }
        throw ValueError(fmt("io '{0}' with function '{1}' already in list.", name_, func.name()));
      }
      if (ev.edge == edge) {
        throw ValueError(fmt("io '{0}' with function '{1}' for given edge '{2}' already in list", name_, func.name(),
                             consttostr(edge)));
      }
    }
  }
  // The overwrite flag is the only difference between reg_event (true) and reg_timerevent (false).
  table[this].push_back(IOEvent{func, edge, as_thread, delay, overwrite, prefire});
}

EventFunction IOBase::reg_event(const EventFunction& func, int delay, int edge, bool as_thread, bool prefire) {
  reg(func, delay, edge, as_thread, prefire, true);
  return func;
}

EventFunction IOBase::reg_timerevent(const EventFunction& func, int delay, int edge, bool as_thread, bool prefire) {
  reg(func, delay, edge, as_thread, prefire, false);
  return func;
}

void IOBase::unreg_event() {
  std::lock_guard<std::mutex> lk(parent_->lock_);
  parent_->events_.erase(this);
}

void IOBase::unreg_event(const EventFunction& func) {
  std::lock_guard<std::mutex> lk(parent_->lock_);
  auto it = parent_->events_.find(this);
  if (it == parent_->events_.end()) return;
  // The table entry is dropped once empty, so events() and later lookups find nothing for this IO.
  std::erase_if(it->second, [&](const IOEvent& ev) { return ev.func.same(func); });
  if (it->second.empty()) parent_->events_.erase(it);
}

void IOBase::unreg_event(const EventFunction& func, int edge) {
  std::lock_guard<std::mutex> lk(parent_->lock_);
  auto it = parent_->events_.find(this);
  if (it == parent_->events_.end()) return;
  std::erase_if(it->second, [&](const IOEvent& ev) { return ev.func.same(func) && ev.edge == edge; });
  if (it->second.empty()) parent_->events_.erase(it);
}

std::vector<IOEvent> IOBase::events() const {
  std::lock_guard<std::mutex> lk(parent_->lock_);
  auto it = parent_->events_.find(this);
  return it == parent_->events_.end() ? std::vector<IOEvent>{} : it->second;
}

// Returns -1 if okvalue already matches, 0 on the wanted change, 1 when exitevent is set, 100 when
// the module's waitexit is set and 2 on timeout.
int IOBase::wait(int edge, Event* exitevent, const std::optional<Value>& okvalue, int timeout) {
  if (!parent_->is_autorefresh()) {
    throw RuntimeError(fmt("autorefresh is not activated for device '{0}|{1}' - there will never be new data",
                           parent_->position(), parent_->name()));
  }
  if (edge != RISING && edge != FALLING && edge != BOTH) {
    throw ValueError("parameter 'edge' must be zentrio.RISING, zentrio.FALLING or zentrio.BOTH");
  }
  if (timeout < 0) throw ValueError("parameter 'timeout' must be 0 or a positive integer");
  if (edge != BOTH && !is_bit()) throw ValueError("parameter 'edge' can be used with bit Inputs only");

  if (okvalue && *okvalue == value()) return -1;
  auto& st = mst();
  // waitexit is cleared on entry so that an earlier exit request does not end this wait.
  st.waitexit.clear();
  Value start = value();
  long long elapsed = 0;
  auto exit_set = [&] { return exitevent && exitevent->is_set(); };
  while (!st.waitexit.is_set() && !exit_set() && (timeout == 0 || elapsed < timeout)) {
    // Polls in 2500 ms steps; with a timeout, each empty step adds 2500 ms to elapsed.
    if (st.writer.newdata.wait_for(std::chrono::milliseconds(2500))) {
      // Read, then clear: a pass that ends after the read sets the flag again, so its value is
      // looked at in the next round instead of being lost to the clear.
      Value now = st.writer.newdata.read_and_clear([this] { return value(); });
      if (!(now == start)) {
        // RISING needs a start value that was false, FALLING one that was true; a change the other
        // way becomes the new start value.
        if (edge == BOTH || (edge == RISING && !start.truth()) || (edge == FALLING && start.truth())) return 0;
        start = now;
      }
      // With a timeout, each round with new data adds what st.writer.refresh() returns to elapsed.
      if (timeout) elapsed += st.writer.refresh();
    } else if (timeout) {
      elapsed += 2500;
    }
  }
  // exitevent is checked before waitexit, so when both are set the result is 1.
  if (exit_set()) return 1;
  if (st.waitexit.is_set()) return 100;
  return 2;
}

}  // namespace zentrio
