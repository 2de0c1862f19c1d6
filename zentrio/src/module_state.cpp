/*
 * Holds the state one module object shares with its devices and IOs. It keeps every device and IO
 * alive, filters warnings by debug level, and counts IO errors against a limit. Reads, writes and
 * flushes of the process image handle run under handle_lock and go through h(), which fails once
 * the handle is gone. When the image is a plain file, it emulates the driver's set-bit and
 * reset-counter requests with read-modify-writes.
 */
#include "module_state.h"

#include "text.h"
#include "zentrio/errors.h"

namespace zentrio::detail {

void ModuleState::keep(const std::shared_ptr<IOBase>& io) {
  std::lock_guard<std::mutex> lk(keep_lock);
  keep_ios.push_back(io);
}

void ModuleState::keep(const std::shared_ptr<DeadIO>& dead) {
  std::lock_guard<std::mutex> lk(keep_lock);
  keep_dead.push_back(dead);
}

// A negative debug level drops every warning. Level 0 shows a warning once per key of file, line,
// category and message; any positive level shows each one. The file and line default to the
// caller's place.
void ModuleState::warn(WarningCategory category, const std::string& message, const char* file, int line) {
  int level = debug_level.load();
  if (level < 0) return;
  if (level == 0) {
    std::string key = to_text(file) + ":" + std::to_string(line) + ":" +
                      std::to_string(static_cast<int>(category)) + ":" + message;
    std::lock_guard<std::mutex> lk(warn_lock);
    if (!warned.insert(std::move(key)).second) return;
  }
  if (opts.warning_sink) {
    opts.warning_sink(category, message);
  } else {
    stderr_warning_sink(category, message);
  }
}

// The count rises before the check, so a limit of 3 throws on the third error, before any warning
// for it; a limit of 0 never throws. Level 0 hides action and cause, which would make each text
// distinct and defeat the once-only filter.
void ModuleState::gotioerror(const std::string& action, const std::string& cause, bool show_warn) {
  int count = ++ioerrors;
  int limit = maxioerrors.load();
  if (limit != 0 && count >= limit) throw RuntimeError(fmt("reach max io error count {0} on process image", limit));
  if (!show_warn) return;
  if (debug_level.load() == 0) {
    warn(WarningCategory::Runtime, "got io error on process image");
  } else {
    warn(WarningCategory::Runtime, fmt("got io error during '{0}' and count {1} errors now | {2}", action, count, cause));
  }
}

// A handle_factory, when set, makes the handle; otherwise the file named by opts.procimg is opened
// again.
std::unique_ptr<ProcimgHandle> ModuleState::create_handle() const {
  if (handle_factory) return handle_factory();
  return std::make_unique<FileHandle>(opts.procimg);
}

ProcimgHandle& ModuleState::h() {
  if (!handle) throw IoFailure("I/O operation on closed file");
  return *handle;
}

void ModuleState::read(std::size_t offset, std::span<std::uint8_t> out) {
  std::lock_guard<std::mutex> lk(handle_lock);
  h().read_at(offset, out);
}

// Only a buffered handle needs a flush for the bytes to reach the image.
void ModuleState::write(std::size_t offset, std::span<const std::uint8_t> data, bool flush_now) {
  std::lock_guard<std::mutex> lk(handle_lock);
  auto& handle_ref = h();
  handle_ref.write_at(offset, data);
  if (flush_now && handle_ref.buffered()) handle_ref.flush();
}

void ModuleState::flush() {
  std::lock_guard<std::mutex> lk(handle_lock);
  auto& handle_ref = h();
  if (handle_ref.buffered()) handle_ref.flush();
}

const char* ModuleState::action_prefix() const {
  switch (channel()) {
    case Channel::Controller: return "";
    case Channel::Network: return "net_";
    case Channel::File: return "file_";
  }
  return "";
}

// Controller and network pass the request through under handle_lock. A file can only be emulated,
// and any other request leaves arg untouched.
void ModuleState::request(unsigned long req, Bytes& arg) {
  if (channel() != Channel::File) {
    std::lock_guard<std::mutex> lk(handle_lock);
    h().ioctl(req, arg);
    return;
  }
  switch (req) {
    case KAVRIN_SET_BIT: emulate_setbit(arg); break;
    case KAVRIN_RESET_COUNTER: emulate_reset_counter(arg); break;
    default: break;  // relay cycles: the zero argument is the answer
  }
}

// Bytes 0 and 1 give a little-endian byte address, byte 2 the bit 0 to 7, and byte 3 an optional
// on value. For example, {0x10, 0x01, 3, 1} turns on bit 3 of byte 272. Read and write share one
// handle_lock hold, so no other locked access can come between them, and the byte is only written
// when the bit differs.
void ModuleState::emulate_setbit(const Bytes& arg) {
  if (arg.size() < 3 || arg[2] > 7) throw IoFailure("invalid set-bit argument");
  std::size_t address = arg[0] | (static_cast<std::size_t>(arg[1]) << 8);
  if (address >= static_cast<std::size_t>(length)) throw IoFailure(fmt("byte {0} is outside the process image", address));
  std::uint8_t mask = static_cast<std::uint8_t>(1u << arg[2]);
  bool on = arg.size() > 3 && arg[3] != 0;
  std::lock_guard<std::mutex> lk(handle_lock);
  auto& handle_ref = h();
  std::uint8_t byte = 0;
  handle_ref.read_at(address, {&byte, 1});
  if (static_cast<bool>(byte & mask) != on) {
    byte = on ? (byte | mask) : (byte & ~mask);
    handle_ref.write_at(address, {&byte, 1});
    if (handle_ref.buffered()) handle_ref.flush();
  }
}

// Bytes 2 and 3 form a little-endian mask whose lowest set bit picks the counter; byte 0 is the
// device position.
void ModuleState::emulate_reset_counter(const Bytes& arg) {
  if (arg.size() < 4) throw IoFailure("could not reset counter io in file");
  unsigned mask = arg[2] | (arg[3] << 8);
  // A zero mask is refused here because the search below would never end.
  if (mask == 0) throw IoFailure("could not reset counter io in file");
  int counter = 0;
  while (!(mask & (1u << counter))) ++counter;
  auto dev = self->device.get(static_cast<int>(arg[0]));
  if (!dev) throw IoFailure("could not reset counter io in file");
  // Counters are 4 bytes each from device offset + 6. With offset 100 and mask 0x0004, the counter
  // is 2 and the address is 114.
  std::size_t address = static_cast<std::size_t>(dev->offset() + 6 + 4 * counter);
  if (address + 4 > static_cast<std::size_t>(length)) throw IoFailure("could not reset counter io in file");
  static const std::uint8_t zeros[4] = {0, 0, 0, 0};
  std::lock_guard<std::mutex> lk(handle_lock);
  auto& handle_ref = h();
  handle_ref.write_at(address, zeros);
  if (handle_ref.buffered()) handle_ref.flush();
}

}  // namespace zentrio::detail
