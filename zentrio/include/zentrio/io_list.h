// All IOs of a module object, by name and by process-image byte.
#pragma once

#include <array>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zentrio/consts.h"
#include "zentrio/dead_io.h"
#include "zentrio/io_base.h"
#include "zentrio/struct_io.h"

namespace zentrio {

class Zentrio;
namespace detail {
struct Replacement;
}  // namespace detail

// Reads all inputs when made and writes all outputs when it ends.
class IOListScope {
 public:
  explicit IOListScope(Zentrio& mod);
  ~IOListScope();
  IOListScope(const IOListScope&) = delete;
  IOListScope& operator=(const IOListScope&) = delete;
  // Leaves the scope now; errors are raised here instead of going to the warning sink.
  void close();

 private:
  Zentrio* mod_;
};

class IOList {
 public:
  // One byte: empty, one byte-oriented IO, or 8 bit slots (empty slots are null).
  using ByteEntry = std::vector<std::shared_ptr<IOBase>>;

  explicit IOList(Zentrio& mod) : mod_(&mod) {}
  IOList(const IOList&) = delete;
  IOList& operator=(const IOList&) = delete;

  // The IO of that name; LookupError "can not find io '...'" otherwise
  // (also for names whose bits were replaced: see deadio()).
  IOBase& operator[](std::string_view name) const;
  std::shared_ptr<IOBase> get(std::string_view name) const;
  // The IOs that start at a process-image byte; IndexError outside the image.
  ByteEntry operator[](int byte) const;
  // The entries of the bytes start, start+step, ... below stop.
  std::vector<ByteEntry> bytes(int start, int stop, int step = 1) const;
  // Placeholder of an IO whose bits were replaced.
  DeadIO& deadio(std::string_view name) const;

  // An IO of that name exists (placeholders do not count).
  bool contains(std::string_view name) const;
  // An IO starts at that byte.
  bool contains(int byte) const;
  // All IOs in byte order, bits in bit order.
  std::vector<std::shared_ptr<IOBase>> all() const;
  std::size_t size() const;

  // Removes an IO (or placeholder) by name with its event registrations.
  void remove(std::string_view name);

  // Replaces the IO (or placeholder) `replace` by a new IO `name`.
  StructIO& replace_io(std::string_view replace, const std::string& name, const std::string& frm,
                       const ReplaceOptions& opts = {});

  // Reads inputs now, writes outputs at the end of the scope.
  IOListScope scope() { return IOListScope(*mod_); }

 private:
  friend class Device;
  friend class DeviceList;
  friend class Zentrio;
  friend struct detail::IOAccess;

  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  // Registers a configured or replacing IO; false when it was ignored with a warning.
  bool register_io(const std::shared_ptr<IOBase>& io, const detail::Replacement* replacement = nullptr);
  bool register_locked(const std::shared_ptr<IOBase>& io, const detail::Replacement* replacement);
  void take_over_locked(const std::shared_ptr<IOBase>& io, const detail::Replacement& replacement);
  void remove_locked(const std::shared_ptr<IOBase>& io);
  std::vector<std::shared_ptr<IOBase>> range_locked(int start, int stop) const;
  std::vector<std::shared_ptr<IOBase>> range(int start, int stop) const;
  void remove_device_locked(const Device& device);
  void clear();

  Zentrio* mod_;
  mutable std::shared_mutex mtx_;
  std::array<ByteEntry, PROCESS_IMAGE_SIZE> by_address_{};
  std::unordered_map<std::string, std::shared_ptr<IOBase>, Hash, std::equal_to<>> by_name_;
  std::unordered_map<std::string, std::shared_ptr<DeadIO>, Hash, std::equal_to<>> dead_;
};

}  // namespace zentrio
