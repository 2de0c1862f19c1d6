// State of a module object shared by its devices and IOs.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "procimg_handle.h"
#include "stats_recorder.h"
#include "stats_reporter.h"
#include "zentrio/config.h"
#include "zentrio/module.h"
#include "zentrio/options.h"
#include "zentrio/procimg_writer.h"

namespace zentrio::detail {

// One parsed entry of "Devices".
struct DeviceEntry {
  std::string name;
  std::string type;
  int producttype = 0;
  int position = 0;
  int offset = 0;
  const nlohmann::json* inp = nullptr;
  const nlohmann::json* out = nullptr;
  const nlohmann::json* mem = nullptr;
  std::string bmk, catalognr, comment, guid, id;
  nlohmann::json extend = nlohmann::json::object();
  int inpvariant = 0;
  int outvariant = 0;
};

// Reads the fields of a device entry except offset and position, which the
// module object resolves itself. Throws LookupError, TypeError or ValueError.
DeviceEntry parse_device_entry(const nlohmann::json& entry, int offset, int position);
// Parses one IO entry; `where` names it in error texts.
IOConfig parse_io_entry(const nlohmann::json& entry, const std::string& where);
// Parses the text of a Lumexa file in time linear to its size; RuntimeError
// when it is not JSON or nests deeper than any real configuration.
nlohmann::json parse_lumexa_text(std::string_view text);
// An integer from a JSON integer, a whole float or a decimal text.
std::optional<long long> json_int(const nlohmann::json& v);

// What a replacing IO takes over.
struct Replacement {
  IOBase* parent = nullptr;  // the configured IO that is replaced
  Bytes parent_default;      // its default bytes in the new byte order
};

enum class Channel { Controller, Network, File };

struct ModuleState {
  explicit ModuleState(Zentrio& mod) : self(&mod), writer(mod) {}

  Zentrio* self;
  Options opts;
  DevSelect selection;
  bool selecting = false;
  std::string configrsc;
  std::atomic<int> debug_level{1};
  bool device_cycle_time = true;
  bool on_controller = false;
  bool on_network = false;
  // Network variant: where handles, the configuration and the replace-IO text come from.
  std::function<std::unique_ptr<ProcimgHandle>()> handle_factory;
  std::function<nlohmann::json()> config_loader;
  std::function<std::string()> replace_io_loader;

  // Guards every positioned access of the handle. A device lock may be held
  // while taking it, never the other way round.
  std::mutex handle_lock;
  std::unique_ptr<ProcimgHandle> handle;
  int length = 0;

  std::atomic<int> ioerrors{0};
  std::atomic<int> maxioerrors{0};
  std::atomic<bool> loop_running{false};
  std::atomic<bool> scope_flag{false};
  std::atomic<int> exit_level{0};

  ProcimgWriter writer;
  // Timing of the synchronisation passes (written by the synchronisation
  // thread) and of the cycle function (written by the cycle loop).
  StatsRecorder sync_stats;
  StatsRecorder cycle_stats;
  // When the last successful pass was due, in ticks of the steady clock (0:
  // unknown); set before newdata, so a cycle knows how late it starts.
  std::atomic<std::chrono::steady_clock::rep> pass_due{0};
  // Real-time settings of the synchronisation thread: those of the options
  // (what the process may do of them), or a running cycle loop's own; guarded by rt_lock.
  std::mutex rt_lock;
  Realtime realtime;
  std::optional<Realtime> loop_realtime;
  Realtime sync_realtime() {
    std::lock_guard<std::mutex> lk(rt_lock);
    return loop_realtime ? *loop_realtime : realtime;
  }
  // Devices under automatic synchronisation, guarded by writer.lck_refresh.
  std::vector<std::shared_ptr<Device>> refresh_list;
  Event exit_request;
  Event waitexit;

  // Thread of a loop started without blocking; guarded by loop_lock.
  std::mutex loop_lock;
  std::thread loop_thread;
  Event loop_done;
  // Serialises the exit jobs; recursive because a cleanup function may call exit().
  std::recursive_mutex exit_lock;
  // Cleanup function of the end-signal handling; guarded by exit_lock.
  std::function<void()> cleanupfunc;
  // Thread that does the work of SIGINT and SIGTERM; guarded by signal_lock.
  std::mutex signal_lock;
  std::thread signal_thread;
  int signal_pipe[2] = {-1, -1};

  App app;
  Summary summary;
  std::atomic<Base*> talwin{nullptr};
  bool released = false;

  // Every device and IO ever made stays alive until the module object ends, so
  // references held by callers never dangle after removals or replacements.
  std::mutex keep_lock;
  std::vector<std::shared_ptr<Device>> keep_devices;
  std::vector<std::shared_ptr<IOBase>> keep_ios;
  std::vector<std::shared_ptr<DeadIO>> keep_dead;
  void keep(const std::shared_ptr<IOBase>& io);
  void keep(const std::shared_ptr<DeadIO>& dead);

  std::mutex warn_lock;
  std::unordered_set<std::string> warned;

  // Periodic statistics lines; stopped before the rest of the state goes.
  StatsReporter reporter;

  bool monitoring() const { return opts.monitoring; }
  bool simulator() const { return opts.simulator; }

  // Sends a warning through the level filter; level 0 shows each distinct
  // warning of one place once.
  void warn(WarningCategory category, const std::string& message, const char* file = __builtin_FILE(),
            int line = __builtin_LINE());
  // Counts a failed access; raises when the limit is reached.
  void gotioerror(const std::string& action, const std::string& cause, bool show_warn = true);

  // Positioned access under the handle lock; IoFailure on errors.
  void read(std::size_t offset, std::span<std::uint8_t> out);
  void write(std::size_t offset, std::span<const std::uint8_t> data, bool flush = true);
  void flush();
  ProcimgHandle& h();
  // A second handle on the same image, for the synchronisation thread.
  std::unique_ptr<ProcimgHandle> create_handle() const;

  Channel channel() const {
    if (on_network) return Channel::Network;
    return on_controller ? Channel::Controller : Channel::File;
  }
  // Action prefix of IO error names for the current channel: "", "net_" or "file_".
  const char* action_prefix() const;
  // Set-bit and reset-counter requests: through the driver, or emulated on a file.
  void request(unsigned long request, Bytes& arg);
  void emulate_setbit(const Bytes& arg);
  void emulate_reset_counter(const Bytes& arg);
};

ModuleState& state_of(const Zentrio& mod);
// The selecting variants' check that the selected devices were found.
void check_selection(const Zentrio& mod);

// Friend access for the implementation files.
struct IOAccess {
  static bool write_to_procimg_locked(IOBase& io) { return io.write_to_procimg_locked(); }
  static std::mutex& device_lock(const IOBase& io);
  static Bytes& buffer(const IOBase& io);
  static void set_default_bytes(IOBase& io, Bytes b) { io.default_ = std::move(b); }
  static void set_default_bit(IOBase& io, bool b) { io.default_ = b; }
  static bool default_unset(const IOBase& io) { return std::holds_alternative<std::monostate>(io.default_); }
  static Bytes default_bytes(const IOBase& io);
  static bool default_bit(const IOBase& io);
  static void set_export_flags(IOBase& io, int flags) { io.export_flags_ = flags; }
  static int export_flags(const IOBase& io) { return io.export_flags_; }
  static IOList& iolist(Zentrio& mod) { return mod.io; }
  static bool register_io(IOList& list, const std::shared_ptr<IOBase>& io, const Replacement* replacement) {
    return list.register_io(io, replacement);
  }
  // Sets a byte-oriented IO's bytes or a bit without the read-only check.
  static void force_default_locked(IOBase& io);
};

struct DeviceAccess {
  static void init(Device& d, const DeviceEntry& e) { d.init(e); }
  static std::mutex& lock(Device& d) { return d.lock_; }
  static Bytes& buffer(Device& d) { return d.buffer_; }
  static std::vector<IOBase*>& pending(Device& d) { return d.pending_; }
  static void set_shared(Device& d, bool v) { d.shared_ = v; }
  static void rebuild_cache(Device& d) { d.rebuild_cache(); }
  static void stop_threads(Device& d) { d.stop_threads(); }
  static void set_cache(Device& d, std::vector<std::shared_ptr<IOBase>> ios) { d.set_cache(std::move(ios)); }
  static std::map<const IOBase*, std::vector<IOEvent>>& events(Device& d) { return d.events_; }
  static Bytes& filter(Device& d) { return d.filter_; }
  static void set_autorefresh(Device& d, bool v) { d.autorefresh_ = v; }
};

}  // namespace zentrio::detail
