/*
 * Indexes the module's IOs by name and by process-image byte, and keeps DeadIO placeholders for
 * bit IOs that a replacement displaced. Each byte entry is empty, holds one byte-oriented IO, or
 * holds eight bit slots in which unassigned slots are null. Public methods lock mtx_ themselves;
 * the *_locked helpers expect the caller to hold it, and the ones that modify need it exclusively.
 * Registering with a replacement first lets take_over_locked clear what the new IO covers and
 * derive its default, then refreshes the device's cache of IOs.
 */
#include "zentrio/io_list.h"

#include <algorithm>
#include <mutex>

#include "module_state.h"
#include "text.h"
#include "zentrio/device.h"
#include "zentrio/errors.h"
#include "zentrio/int_io.h"
#include "zentrio/module.h"

namespace zentrio {

using detail::fmt;

namespace {
// Valid byte addresses run from 0 to IMAGE - 1.
constexpr int IMAGE = static_cast<int>(PROCESS_IMAGE_SIZE);

void check_byte(int byte) {
  if (byte < 0 || byte >= IMAGE) throw IndexError(fmt("byte '{0}' does not exist", byte));
}
}  // namespace

// The lock is released on return, so the reference is not kept alive by it; get() hands out a
// shared_ptr instead.
IOBase& IOList::operator[](std::string_view name) const {
  std::shared_lock lk(mtx_);
  auto it = by_name_.find(name);
  if (it == by_name_.end()) throw LookupError(fmt("can not find io '{0}'", name));
  return *it->second;
}

std::shared_ptr<IOBase> IOList::get(std::string_view name) const {
  std::shared_lock lk(mtx_);
  auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : it->second;
}

// Returns a copy of the entry, so it cannot change under the caller after the lock is released.
IOList::ByteEntry IOList::operator[](int byte) const {
  check_byte(byte);
  std::shared_lock lk(mtx_);
  return by_address_[static_cast<std::size_t>(byte)];
}

// Works like a stepped half-open range whose bounds are clamped into the image rather than
// rejected; for example bytes(-5, 10, 4) yields bytes 0, 4 and 8.
std::vector<IOList::ByteEntry> IOList::bytes(int start, int stop, int step) const {
  if (step <= 0) throw ValueError("step must be a positive integer");
  start = std::clamp(start, 0, IMAGE);
  stop = std::clamp(stop, 0, IMAGE);
  std::shared_lock lk(mtx_);
  std::vector<ByteEntry> out;
  for (int b = start; b < stop; b += step) out.push_back(by_address_[static_cast<std::size_t>(b)]);
  return out;
}

DeadIO& IOList::deadio(std::string_view name) const {
  std::shared_lock lk(mtx_);
  auto it = dead_.find(name);
  if (it == dead_.end()) throw LookupError(fmt("can not find io '{0}'", name));
  return *it->second;
}

bool IOList::contains(std::string_view name) const {
  std::shared_lock lk(mtx_);
  return by_name_.find(name) != by_name_.end();
}

// Unlike operator[](int), an out-of-range byte gives false instead of throwing.
bool IOList::contains(int byte) const {
  if (byte < 0 || byte >= IMAGE) return false;
  std::shared_lock lk(mtx_);
  return !by_address_[static_cast<std::size_t>(byte)].empty();
}

// Skips null bit slots, so the result runs byte by byte and, within a bit byte, in bit order.
std::vector<std::shared_ptr<IOBase>> IOList::range_locked(int start, int stop) const {
  std::vector<std::shared_ptr<IOBase>> out;
  start = std::clamp(start, 0, IMAGE);
  stop = std::clamp(stop, 0, IMAGE);
  for (int b = start; b < stop; ++b) {
    for (const auto& io : by_address_[static_cast<std::size_t>(b)]) {
      if (io) out.push_back(io);
    }
  }
  return out;
}

std::vector<std::shared_ptr<IOBase>> IOList::range(int start, int stop) const {
  std::shared_lock lk(mtx_);
  return range_locked(start, stop);
}

std::vector<std::shared_ptr<IOBase>> IOList::all() const { return range(0, IMAGE); }

// Counts what the address table holds, so DeadIO placeholders are not counted.
std::size_t IOList::size() const { return all().size(); }

bool IOList::register_io(const std::shared_ptr<IOBase>& io, const detail::Replacement* replacement) {
  std::unique_lock lk(mtx_);
  return register_locked(io, replacement);
}

// Returns false when a configuration overlap is ignored with a warning; with a replacement the
// same overlap throws instead. A name already used by a live IO or by a placeholder is always
// refused.
bool IOList::register_locked(const std::shared_ptr<IOBase>& io, const detail::Replacement* replacement) {
  auto& st = detail::state_of(*mod_);
  const std::string& name = io->name();
  if (by_name_.find(name) != by_name_.end() || dead_.find(name) != dead_.end()) {
    throw ValueError(fmt("attribute {0} already exists - can not set io", name));
  }
  const int addr = io->address();
  check_byte(addr);
  // Runs before the overlap checks, so IOs the replacement covers are already gone from the table
  // when they are made.
  if (replacement) take_over_locked(io, *replacement);

  auto& entry = by_address_[static_cast<std::size_t>(addr)];
  if (io->is_bit()) {
    const int bit = io->bitaddress();
    // A byte-oriented IO owns the whole byte; bits can not share it.
    if (entry.size() == 1 || (entry.size() == 8 && entry[static_cast<std::size_t>(bit)])) {
      // The message names the byte IO when the entry holds one, otherwise the IO already holding
      // this bit.
      if (replacement) throw ValueError(fmt("new io '{0}' overlaps memory of '{1}'", name, entry.size() == 1 ? entry[0]->name() : entry[static_cast<std::size_t>(bit)]->name()));
      st.warn(WarningCategory::Configuration,
              fmt("ignore io '{0}', as an io already exists at the address '{1} Bit {2}'. this can be caused by an "
                  "incorrect lumexa configuration.",
                  name, addr, bit));
      return false;
    }
    // The first bit IO at a byte turns the empty entry into eight null slots.
    if (entry.empty()) entry.assign(8, nullptr);
    entry[static_cast<std::size_t>(bit)] = io;
  } else {
    // A byte IO cannot share its start byte with anything. The scan below stops at the nearest
    // earlier byte that holds a byte IO, skipping empty and bit entries, and checks whether that
    // IO reaches this address: one at 10 with length 4 covers 10 to 13, so a new IO at 12
    // overlaps.
    bool overlap = entry.size() == 8 || entry.size() == 1;
    for (int b = addr - 1; !overlap && b >= 0; --b) {
      const auto& earlier = by_address_[static_cast<std::size_t>(b)];
      if (earlier.size() != 1) continue;
      overlap = earlier[0]->address() + earlier[0]->length() > addr;
      break;
    }
    if (overlap) {
      if (replacement) throw ValueError(fmt("new io '{0}' overlaps memory of another io at '{1}'", name, addr));
      st.warn(WarningCategory::Configuration,
              fmt("ignore io '{0}', as an io already exists at the address '{1}'. this can be caused by an incorrect "
                  "lumexa configuration.",
                  name, addr));
      return false;
    }
    entry.push_back(io);
  }
  // The name is indexed only after the IO has been placed.
  by_name_.emplace(name, io);
  if (replacement) {
    Device& dev = io->device();
    detail::DeviceAccess::set_cache(dev, range_locked(dev.offset(), dev.offset() + dev.length()));
  }
  return true;
}

// Removes what a replacing IO covers and fills in its default; nothing changes
// when the replacement is refused.
void IOList::take_over_locked(const std::shared_ptr<IOBase>& io, const detail::Replacement& rep) {
  const bool bit = io->is_bit();
  const bool big = io->byteorder() == "big";
  // A bit replacement scans its parent's bytes, a byte replacement its own; at least one byte is
  // scanned, and the range is cut at the image end.
  int start = bit ? rep.parent->address() : io->address();
  int stop = start + std::max(1, bit ? rep.parent->length() : io->length());
  stop = std::min(stop, IMAGE);

  auto* sio = dynamic_cast<StructIO*>(io.get());
  std::vector<std::shared_ptr<IOBase>> remove;
  std::vector<std::shared_ptr<IOBase>> dead;
  Bytes collected;
  // Big-endian collection puts each later byte's data in front, so the bytes at higher addresses
  // end up first.
  auto collect = [&](const Bytes& b) {
    if (big) collected.insert(collected.begin(), b.begin(), b.end());
    else collected.insert(collected.end(), b.begin(), b.end());
  };

  for (int b = start; b < stop; ++b) {
    const auto& entry = by_address_[static_cast<std::size_t>(b)];
    // Other replacements (StructIO) stay: next to a byte replacement they are an overlap, and next
    // to a bit replacement only the same bit is. Plain bit IOs are removed; a bit replacement
    // keeps them as placeholders, while a byte replacement folds their default bits into one byte,
    // bits 0 and 3 set giving 0x09.
    if (entry.size() == 8) {
      std::uint8_t composed = 0;
      bool configured = false;
      for (std::size_t k = 0; k < 8; ++k) {
        const auto& old = entry[k];
        if (!old) continue;
        if (auto* old_sio = dynamic_cast<StructIO*>(old.get())) {
          if (!bit) throw ValueError(fmt("new io '{0}' overlaps memory of '{1}'", io->name(), old->name()));
          if (old->address() == io->address() && old->bitaddress() == io->bitaddress()) {
            throw ValueError(fmt("bit {0} already assigned to '{1}'", sio ? sio->replaced_bit() : io->bitaddress(),
                                 old_sio->name()));
          }
          continue;
        }
        remove.push_back(old);
        if (bit) {
          dead.push_back(old);
        } else {
          configured = true;
          if (detail::IOAccess::default_bit(*old)) composed |= static_cast<std::uint8_t>(1u << k);
        }
      }
      if (configured) collect(Bytes{composed});
    } else if (entry.size() == 1) {
      const auto& old = entry[0];
      if (dynamic_cast<StructIO*>(old.get())) {
        throw ValueError(fmt("new io '{0}' overlaps memory of '{1}'", io->name(), old->name()));
      }
      remove.push_back(old);
      if (bit) {
        dead.push_back(old);
      } else {
        Bytes d = detail::IOAccess::default_bytes(*old);
        if (old->byteorder() != io->byteorder()) std::reverse(d.begin(), d.end());
        collect(d);
      }
    }
  }

  // Removal only starts after the whole scan, so a throw during the scan leaves the list as it
  // was.
  for (const auto& old : remove) {
    if (!bit) {
      if (auto* int_io = dynamic_cast<IntIO*>(old.get())) int_io->set_byteorder(io->byteorder());
    }
    remove_locked(old);
  }
  auto& st = detail::state_of(*mod_);
  // Placeholders are indexed under the old name, so deadio() and replace_io() can still find that
  // name.
  for (const auto& old : dead) {
    auto placeholder = std::make_shared<DeadIO>(old);
    st.keep(placeholder);
    dead_.emplace(old->name(), std::move(placeholder));
  }

  // A default that is already set on the new IO is left as it is.
  if (detail::IOAccess::default_unset(*io)) {
    if (bit) {
      // The bit is read from the parent's default bytes: replaced bit 10 is byte 1, bit 2. A byte
      // that does not exist counts as off.
      int rbit = sio ? sio->replaced_bit() : 0;
      auto idx = static_cast<std::size_t>(rbit / 8);
      bool on = idx < rep.parent_default.size() && ((rep.parent_default[idx] >> (rbit % 8)) & 1);
      detail::IOAccess::set_default_bit(*io, on);
    } else {
      // The collected bytes are fitted to the IO's length: big-endian keeps the last n bytes or
      // pads zeros in front, little-endian cuts or pads at the end.
      const auto n = static_cast<std::size_t>(io->length());
      if (big) {
        if (collected.size() > n) collected.erase(collected.begin(), collected.end() - static_cast<long>(n));
        else collected.insert(collected.begin(), n - collected.size(), 0);
      } else {
        collected.resize(n, 0);
      }
      detail::IOAccess::set_default_bytes(*io, std::move(collected));
    }
  }
}

// The IO's event registrations and pending events are dropped under the device lock before the
// tables change.
void IOList::remove_locked(const std::shared_ptr<IOBase>& io) {
  Device& dev = io->device();
  {
    std::lock_guard<std::mutex> lk(detail::DeviceAccess::lock(dev));
    detail::DeviceAccess::events(dev).erase(io.get());
    std::erase(detail::DeviceAccess::pending(dev), io.get());
  }
  auto& entry = by_address_[static_cast<std::size_t>(io->address())];
  if (io->is_bit()) {
    auto bit = static_cast<std::size_t>(io->bitaddress());
    // The slot is cleared only if it still holds this IO, and the entry is emptied once all eight
    // slots are null, so a byte IO can take that byte later.
    if (entry.size() == 8 && entry[bit] == io) {
      entry[bit] = nullptr;
      if (std::all_of(entry.begin(), entry.end(), [](const auto& p) { return !p; })) entry.clear();
    }
  } else {
    std::erase(entry, io);
  }
  auto it = by_name_.find(io->name());
  // The name is unindexed only when it still maps to this same IO.
  if (it != by_name_.end() && it->second == io) by_name_.erase(it);
  detail::DeviceAccess::set_cache(dev, range_locked(dev.offset(), dev.offset() + dev.length()));
}

// Only IOs belonging to this device are removed, together with placeholders for IOs that came from
// it.
void IOList::remove_device_locked(const Device& device) {
  for (const auto& io : range_locked(device.offset(), device.offset() + device.length())) {
    if (&io->device() == &device) remove_locked(io);
  }
  std::erase_if(dead_, [&](const auto& kv) { return &kv.second->replaced().device() == &device; });
}

// Live names are looked up before placeholders; removing a placeholder only drops it from the
// index.
void IOList::remove(std::string_view name) {
  std::unique_lock lk(mtx_);
  if (auto it = by_name_.find(name); it != by_name_.end()) {
    remove_locked(it->second);
    return;
  }
  if (auto it = dead_.find(name); it != dead_.end()) {
    dead_.erase(it);
    return;
  }
  throw LookupError(fmt("can not find io '{0}'", name));
}

// Empties only the three indexes; device caches and event registrations are not touched here.
void IOList::clear() {
  std::unique_lock lk(mtx_);
  for (auto& e : by_address_) e.clear();
  by_name_.clear();
  dead_.clear();
}

// A placeholder name takes priority over a live one. The lock is released before delegating, and a
// live IO must be an IntIOReplaceable.
StructIO& IOList::replace_io(std::string_view replace, const std::string& name, const std::string& frm,
                             const ReplaceOptions& opts) {
  std::shared_ptr<DeadIO> dead;
  std::shared_ptr<IOBase> io;
  {
    std::shared_lock lk(mtx_);
    if (auto it = dead_.find(replace); it != dead_.end()) dead = it->second;
    else if (auto it2 = by_name_.find(replace); it2 != by_name_.end()) io = it2->second;
  }
  if (dead) return dead->replace_io(name, frm, opts);
  if (!io) throw LookupError(fmt("can not find io '{0}'", replace));
  auto* replaceable = dynamic_cast<IntIOReplaceable*>(io.get());
  if (!replaceable) throw TypeError(fmt("io '{0}' can not be replaced", replace));
  return replaceable->replace_io(name, frm, opts);
}

}  // namespace zentrio
