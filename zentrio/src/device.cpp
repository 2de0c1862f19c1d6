/*
 * Builds each device of the process image from its configuration entry and serves its IOs, its
 * local bytes and its per-device calls. init checks the offset, creates input, output and memory
 * IOs and registers them with the module's IO registry. It then sizes the local byte buffer and
 * runs prepare and rebuild_cache, in that order. cache_, buffer_ and the shared-mode state are
 * guarded by lock_. Process-image reads and writes are forwarded to the owning Zentrio module.
 * make_bit and the export helpers let subclasses add fixed bit IOs whose export follows the
 * configured ones.
 */
#include "zentrio/device.h"

#include <algorithm>

#include "module_state.h"
#include "text.h"
#include "zentrio/errors.h"
#include "zentrio/int_io.h"
#include "zentrio/mem_io.h"
#include "zentrio/module.h"
#include "zentrio/product.h"
#include "zentrio/relais_output.h"

namespace zentrio {

using detail::fmt;

namespace {
constexpr int IMAGE = static_cast<int>(PROCESS_IMAGE_SIZE);
}

Device::Device(Zentrio& mod, const detail::DeviceEntry& e)
    : mod_(&mod),
      name_(e.name),
      offset_(e.offset),
      position_(e.position),
      producttype_(e.producttype),
      bmk_(e.bmk),
      catalognr_(e.catalognr),
      comment_(e.comment),
      guid_(e.guid),
      id_(e.id),
      type_(e.type),
      extend_(e.extend),
      inpvariant_(e.inpvariant),
      outvariant_(e.outvariant) {}

Device::~Device() = default;

detail::ModuleState& Device::mst() const { return detail::state_of(*mod_); }

void Device::init(const detail::DeviceEntry& entry) {
  auto& st = mst();
  // st.length is compared as the offset this device is expected at. A smaller offset only warns
  // and continues.
  if (offset_ < st.length) {
    st.warn(WarningCategory::Configuration,
            fmt("Device offset ERROR in Lumexa configuration! Offset of '{0}' must be {1} but is {2} - Overlapping "
                "devices overwrite the same memory, which has unpredictable effects!!!",
                name_, st.length, offset_));
  }
  // In simulator mode the object plays the hardware: configured outputs are its inputs.
  const nlohmann::json& inps = st.simulator() ? *entry.out : *entry.inp;
  const nlohmann::json& outs = st.simulator() ? *entry.inp : *entry.out;
  slc_inp_ = create_ios(inps, INP);
  slc_out_ = create_ios(outs, OUT);
  slc_mem_ = create_ios(*entry.mem, MEM);
  // The buffer is addressed by the spans, so it must reach the end of the last one
  // even when a configuration leaves gaps between them.
  int sum = slc_inp_.size() + slc_out_.size() + slc_mem_.size();
  // For example, if the spans sum to 6 bytes but the last one stops at 12, the buffer gets 12
  // bytes.
  int reach = std::max({slc_inp_.stop, slc_out_.stop, slc_mem_.stop});
  length_ = std::max(sum, reach);
  // Running past the process image is fatal, unlike the overlap above.
  if (offset_ + length_ > IMAGE) {
    throw IndexError(fmt("device '{0}' at offset {1} with {2} bytes exceeds the process image", name_, offset_, length_));
  }
  buffer_.assign(static_cast<std::size_t>(length_), 0);
  // filter_ starts as a zeroed buffer of the same length.
  filter_ = buffer_;
  // prepare runs once the spans and buffer exist, so subclass layouts can address bytes within
  // length_.
  prepare();
  rebuild_cache();
}

Span Device::create_ios(const nlohmann::json& entries, int kind) {
  // An empty section yields the empty span {0, 0}.
  if (entries.empty()) return {0, 0};
  auto& st = mst();
  std::vector<std::pair<long long, const nlohmann::json*>> items;
  std::vector<std::string> keys;
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    auto n = detail::parse_int(it.key());
    // Keys are IO positions written as text. A non-numeric or negative key throws.
    if (!n || *n < 0) {
      throw ValueError(fmt("io key '{0}' of device '{1}' in lumexa configuration must be a number", it.key(), name_));
    }
    items.emplace_back(*n, &it.value());
  }
  // Sorting by the numeric key places 10 after 2, and stable_sort keeps equal keys in file order.
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  const IOFlavour flavour = io_flavour();
  int lo = IMAGE, hi = 0;
  for (const auto& [key, value] : items) {
    IOConfig cfg = detail::parse_io_entry(*value, fmt("io '{0}' of device '{1}'", key, name_));
    const bool bit = cfg.bit_address >= 0;
    const int byte = cfg.byte_address;
    std::shared_ptr<IOBase> io;
    // Memory entries always become MemIO. On Fenjo devices byte 1 becomes a relay output. Other
    // bit entries are plain IOBase. Trask word entries at bytes 6, 10 and so on up to 66 become
    // counters numbered (byte - 6) / 4, so byte 14 is counter 2. Gateway word entries are
    // replaceable. The rest are IntIO, with the final flag set only for NUBRA products.
    if (kind == MEM) {
      io = std::make_shared<MemIO>(*this, cfg, kind, "little", false);
    } else if (flavour == IOFlavour::Fenjo && byte == 1) {
      if (bit) io = std::make_shared<RelaisOutput>(*this, cfg, kind);
      else io = std::make_shared<IntRelaisOutput>(*this, cfg, kind);
    } else if (bit) {
      io = std::make_shared<IOBase>(*this, cfg, kind);
    } else if (flavour == IOFlavour::Trask && byte >= 6 && byte <= 66 && (byte - 6) % 4 == 0) {
      io = std::make_shared<IntIOCounter>((byte - 6) / 4, *this, cfg, kind);
    } else if (flavour == IOFlavour::Gateway) {
      io = std::make_shared<IntIOReplaceable>(*this, cfg, kind);
    } else {
      io = std::make_shared<IntIO>(*this, cfg, kind, "little", producttype_ == ProductType::NUBRA);
    }
    // Every IO is kept by the module state, including one that is left out of the registry below.
    st.keep(io);
    // An IO addressed before st.length is only warned about and is not registered.
    if (io->address() < st.length) {
      st.warn(WarningCategory::Configuration, fmt("IO {0} is not in the device offset and will be ignored", io->name()));
    } else {
      mod_->io.register_io(io);
    }
    // The span covers every IO created here, including ignored ones.
    lo = std::min(lo, io->slc_start());
    hi = std::max(hi, io->slc_stop());
  }
  if (hi < lo) hi = lo;
  return {lo, hi};
}

void Device::rebuild_cache() { set_cache(mod_->io.range(offset_, offset_ + length_)); }

void Device::set_cache(std::vector<std::shared_ptr<IOBase>> ios) {
  // An overlapping neighbour's IOs may lie in the span; they are not ours.
  std::erase_if(ios, [this](const auto& io) { return &io->device() != this; });
  std::lock_guard<std::mutex> lk(lock_);
  cache_ = std::move(ios);
}

Bytes Device::bytes() const {
  std::lock_guard<std::mutex> lk(lock_);
  return buffer_;
}

bool Device::contains(const IOBase& io) const {
  // Membership is decided by a name lookup in the registry, so an IO of the same name registered
  // on another device does not count.
  auto found = mod_->io.get(io.name());
  return found && &found->device() == this;
}

bool Device::contains(std::string_view name) const {
  auto found = mod_->io.get(name);
  return found && &found->device() == this;
}

bool Device::contains(int address) const {
  if (address < 0 || address >= IMAGE) return false;
  // A registry slot may hold several entries, some of them empty, so each one is checked.
  for (const auto& io : mod_->io[address]) {
    if (io && &io->device() == this) return true;
  }
  return false;
}

IOBase& Device::operator[](std::size_t index) const {
  std::lock_guard<std::mutex> lk(lock_);
  if (index >= cache_.size()) throw IndexError(fmt("index {0} out of range", index));
  return *cache_[index];
}

std::size_t Device::size() const {
  std::lock_guard<std::mutex> lk(lock_);
  return cache_.size();
}

std::vector<std::shared_ptr<IOBase>> Device::all() const {
  std::lock_guard<std::mutex> lk(lock_);
  return cache_;
}

std::vector<std::shared_ptr<IOBase>> Device::filtered(Span span, std::optional<bool> exported) const {
  std::vector<std::shared_ptr<IOBase>> out;
  for (const auto& io : all()) {
    // An IO belongs to a span by its first byte only.
    if (!span.contains(io->slc_start())) continue;
    if (exported && io->get_export() != *exported) continue;
    out.push_back(io);
  }
  return out;
}

std::vector<std::shared_ptr<IOBase>> Device::get_allios(std::optional<bool> exported) const {
  std::vector<std::shared_ptr<IOBase>> out;
  for (const auto& io : all()) {
    if (io->type() == MEM) continue;
    // Memory IOs, and IOs whose first byte lies outside both the input and output spans, are
    // skipped.
    if (!slc_inp_.contains(io->slc_start()) && !slc_out_.contains(io->slc_start())) continue;
    if (exported && io->get_export() != *exported) continue;
    out.push_back(io);
  }
  return out;
}

std::vector<std::shared_ptr<IOBase>> Device::get_inputs(std::optional<bool> exported) const {
  return filtered(slc_inp_, exported);
}

std::vector<std::shared_ptr<IOBase>> Device::get_outputs(std::optional<bool> exported) const {
  return filtered(slc_out_, exported);
}

std::vector<std::shared_ptr<IOBase>> Device::get_memories(std::optional<bool> exported) const {
  return filtered(slc_mem_, exported);
}

bool Device::readprocimg() { return mod_->readprocimg(*this); }
bool Device::syncoutputs() { return mod_->syncoutputs(*this); }
bool Device::writeprocimg() { return mod_->writeprocimg(*this); }
void Device::setdefaultvalues() { mod_->setdefaultvalues(*this); }
void Device::autorefresh(bool activate) { mod_->autorefresh_device(*this, activate); }

void Device::shared_procimg(bool activate) {
  std::lock_guard<std::mutex> lk(lock_);
  // Switching shared mode in either direction discards any pending entries.
  shared_ = activate;
  pending_.clear();
}

int Device::read_byte(int rel) const {
  std::lock_guard<std::mutex> lk(lock_);
  if (rel < 0 || static_cast<std::size_t>(rel) >= buffer_.size()) {
    throw IndexError(fmt("byte {0} lies outside of the buffer of device '{1}'", rel, name_));
  }
  return buffer_[static_cast<std::size_t>(rel)];
}

int Device::read_word(int rel) const {
  std::lock_guard<std::mutex> lk(lock_);
  if (rel < 0 || static_cast<std::size_t>(rel) + 2 > buffer_.size()) {
    throw IndexError(fmt("byte {0} lies outside of the buffer of device '{1}'", rel, name_));
  }
  // Words are little-endian: 0x34 at rel and 0x12 at rel + 1 read as 0x1234.
  return buffer_[static_cast<std::size_t>(rel)] | (buffer_[static_cast<std::size_t>(rel) + 1] << 8);
}

void Device::write_word(int rel, std::uint16_t value) {
  std::lock_guard<std::mutex> lk(lock_);
  if (rel < 0 || static_cast<std::size_t>(rel) + 2 > buffer_.size()) {
    throw IndexError(fmt("byte {0} lies outside of the buffer of device '{1}'", rel, name_));
  }
  buffer_[static_cast<std::size_t>(rel)] = static_cast<std::uint8_t>(value & 0xFF);
  buffer_[static_cast<std::size_t>(rel) + 1] = static_cast<std::uint8_t>(value >> 8);
}

bool Device::byte_is_split(int rel_byte) const {
  int abs = offset_ + rel_byte;
  // A byte counts as split when its registry slot holds eight bit IOs.
  return abs >= 0 && abs < IMAGE && mod_->io[abs].size() == 8;
}

bool Device::export_of_bit(int rel_byte, int bit) const {
  // Bits above 7 move into the following bytes, so bit 13 of byte 11 is bit 5 of byte 12.
  int abs = offset_ + rel_byte + bit / 8;
  if (abs < 0 || abs >= IMAGE) return false;
  auto entry = mod_->io[abs];
  if (entry.size() == 8) {
    const auto& io = entry[static_cast<std::size_t>(bit % 8)];
    return io && io->get_export();
  }
  // An unsplit byte gives the export flag of its single whole-byte IO. Any other slot size gives
  // false.
  return entry.size() == 1 && entry[0]->get_export();
}

bool Device::export_of_byte(int rel_byte) const {
  int abs = offset_ + rel_byte;
  if (abs < 0 || abs >= IMAGE) return false;
  for (const auto& io : mod_->io[abs]) {
    // The first non-empty entry in the slot decides the flag.
    if (io) return io->get_export();
  }
  return false;
}

std::shared_ptr<IOBase> Device::make_bit(const std::string& name, const std::string& bmk, int rel_byte, int bit,
                                         int kind, bool exported) {
  IOConfig cfg;
  cfg.name = name;
  cfg.defaultvalue = 0;
  cfg.bitlength = 1;
  cfg.byte_address = rel_byte;
  // The export flag is 1 or 0 as passed, and the bit starts with default value 0.
  cfg.export_flags = exported ? 1 : 0;
  cfg.bmk = bmk;
  cfg.bit_address = bit;
  auto io = std::make_shared<IOBase>(*this, cfg, kind);
  // The device alone holds these IOs. They are not registered in the module's IO registry, so
  // rebuild_cache does not list them.
  own_ios_.push_back(io);
  return io;
}

}  // namespace zentrio
