// The module object: configuration, devices, IOs and the whole-image operations.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "zentrio/base.h"
#include "zentrio/config.h"
#include "zentrio/cycle_statistics.h"
#include "zentrio/cycletools.h"
#include "zentrio/device_list.h"
#include "zentrio/event.h"
#include "zentrio/io_list.h"
#include "zentrio/options.h"
#include "zentrio/procimg_writer.h"
#include "zentrio/warnings.h"

namespace zentrio {

namespace detail {
struct ModuleState;
ModuleState& state_of(const Zentrio& mod);
}  // namespace detail

// A device given as object, name or position.
class DeviceArg {
 public:
  DeviceArg() = default;
  DeviceArg(Device& device) : v_(&device) {}
  DeviceArg(const std::string& name) : v_(name) {}
  DeviceArg(const char* name) : v_(std::string(name)) {}
  DeviceArg(int position) : v_(position) {}
  bool empty() const { return std::holds_alternative<std::monostate>(v_); }
  const std::variant<std::monostate, Device*, std::string, int>& get() const { return v_; }

 private:
  std::variant<std::monostate, Device*, std::string, int> v_;
};

class Zentrio {
 public:
  // Reads the Lumexa file, opens the process image and builds devices and IOs.
  explicit Zentrio(Options options = {});
  virtual ~Zentrio();
  Zentrio(const Zentrio&) = delete;
  Zentrio& operator=(const Zentrio&) = delete;

  DeviceList device;
  IOList io;
  // Set whenever exit() is called.
  Event exitsignal;

  const App& app() const;
  const Summary& summary() const;
  // The base device of a known base model, or null.
  Base* talwin() const;
  // The base device as its class, for example mod.base<Talwin>().set_A1(GREEN);
  // LookupError when the configuration has no base device of a known model,
  // TypeError "device 'core' is a Mirlo, not a Talwin" for another model.
  template <class T = Base>
  T& base() const {
    Base* b = talwin();
    if (!b) throw_no_base();
    return b->as<T>();
  }

  // Finds, reads and parses the Lumexa file.
  nlohmann::json get_jconfigrsc();

  // Reads the used image and copies inputs (in monitoring or shared mode whole spans).
  bool readprocimg(const DeviceArg& device = {});
  // Reads the used image and copies outputs into the buffers.
  bool syncoutputs(const DeviceArg& device = {});
  // Writes outputs (in shared mode only the IOs that were set).
  bool writeprocimg(const DeviceArg& device = {});
  // Sets every output to its default value (buffers only).
  void setdefaultvalues(const DeviceArg& device = {});

  // Writes every replaced IO as a section of a replace-IO file.
  void export_replaced_ios(const std::string& filename = "replace_ios.conf");

  int ioerrors() const;
  void resetioerrors();
  int maxioerrors() const;
  // 0 for no limit.
  void set_maxioerrors(long long value);

  // Warning level 1 (true) or 0 (false); -1 silences the library.
  bool debug() const;
  int debug_level() const;
  void set_debug(bool value);
  void set_debug(int level);

  // Cycle time of the synchronisation in milliseconds.
  int cycletime() const;
  void set_cycletime(int milliseconds);

  const std::string& configrsc() const;
  const std::string& procimg() const;
  const std::string& replace_io_file() const;
  bool monitoring() const;
  bool simulator() const;
  // End of the last device span; bytes beyond it are never touched.
  int length() const;

  // Puts every device under automatic synchronisation (Device::autorefresh).
  void autorefresh_all();
  // The synchronisation thread.
  ProcimgWriter& imgwriter();

  // Event loop: runs the event functions registered on IOs whenever their
  // values change, until exit() is called. Prefire registrations run once at
  // the start. An error raised by an event function ends the loop and is raised
  // here after the exit jobs. Without blocking the loop runs in a thread of its
  // own and its errors go to the warning sink.
  void mainloop(bool blocking = true);
  // Cycle loop: runs func once per synchronisation cycle with the inputs as
  // read by the last pass; the outputs it sets are written by the next pass.
  // Ends with the first value other than none that func returns, or after one
  // more run with Cycletools::last set once exit() was called. cycletime in
  // milliseconds applies while the loop runs. Without blocking the loop runs
  // in a thread of its own, returns none at once and its errors go to the
  // warning sink.
  // The loop's thread and the synchronisation thread run with the real-time
  // settings of the options.
  Value cycleloop(const CycleFunction& func, int cycletime = 50, bool blocking = true);
  // The same with real-time settings of its own for this loop (instead of the
  // options'): checked now (ValueError, or RuntimeError naming a missing
  // right), applied to the loop's thread and the synchronisation thread while
  // the loop runs and taken back when it ends. A memory lock stays.
  Value cycleloop(const CycleFunction& func, int cycletime, bool blocking, const Realtime& realtime);

  // Timing of the cycle function's runs in cycle loops, and of the
  // synchronisation passes, since the start or the last reset. Kept without
  // locks by the threads that are measured; Options::statistics false keeps none.
  CycleStatistics cycle_statistics() const;
  CycleStatistics sync_statistics() const;
  // Starts both anew.
  void reset_statistics();
  // Writes both as lines every interval_ms milliseconds (0 stops), appended to
  // the file, or, when it is empty, to the warning sink (category Statistics).
  // A file that can not be written is a RuntimeError.
  void report_statistics(int interval_ms, const std::string& file = {});
  // Ends the program cleanly on SIGINT and SIGTERM: synchronisation stops, the
  // outputs are written, then the inputs are read, cleanupfunc runs and the
  // outputs are written again (unless monitoring). A second signal ends the
  // program at once. The work runs in a thread of the module object, not in the
  // signal handler.
  void handlesignalend(std::function<void()> cleanupfunc = {});

  // Ends loops; with full also stops synchronisation and writes outputs.
  void exit(bool full = true);
  // Full exit, then closes the process image and drops devices and IOs.
  void cleanup();
  // cleanup() has run: the object can not be used again.
  bool closed() const;

  // Deprecated scoped form of the module object; use io.scope().
  class ModuleScope {
   public:
    explicit ModuleScope(Zentrio& mod);
    ~ModuleScope();
    ModuleScope(const ModuleScope&) = delete;
    ModuleScope& operator=(const ModuleScope&) = delete;

   private:
    Zentrio* mod_;
  };
  [[deprecated("use io.scope()")]] ModuleScope scope() { return ModuleScope(*this); }

 protected:
  // Selecting variants configure after their selection is stored.
  Zentrio(Options options, DevSelect selection);
  // Variants that set up their own process image and configuration source
  // construct without configuring and call configure() themselves.
  struct Deferred {};
  Zentrio(Options options, Deferred);
  void configure();
  // A device given as object, name or position; lookup errors as device[...].
  Device& resolve_device(const DeviceArg& arg) { return resolve(arg); }

 private:
  friend detail::ModuleState& detail::state_of(const Zentrio& mod);
  friend class IOListScope;
  friend class Device;
  void autorefresh_device(Device& device, bool activate);
  [[noreturn]] static void throw_no_base();
  // Marks a loop as running (or refuses a second one) and clears the exit request.
  void claim_loop();
  void start_loop_thread(std::function<void()> body);
  void main_body();
  class LoopRealtime;
  Value start_cycleloop(const CycleFunction& func, int cycletime, bool blocking, Realtime rt);
  Value cycle_body(const CycleFunction& func, int cycletime, bool own_thread, const Realtime& rt);
  void refuse_loop(const char* which);
  void signal_watch(int fd);
  void stop_signal_watch();
  void init(Options options);
  void init_realtime();
  void configure(const nlohmann::json& config);
  Device& resolve(const DeviceArg& arg);
  std::vector<std::shared_ptr<Device>> chosen(const DeviceArg& arg);
  bool read_image(const DeviceArg& arg, const char* refuse, const char* action, bool outputs);
  void exit_jobs();
  void write_at_exit(const DeviceArg& device_arg);
  void import_replace_io();

  std::unique_ptr<detail::ModuleState> st_;
};

// Takes only the selected devices.
class ZentrioSelected : public Zentrio {
 public:
  ZentrioSelected(DevSelect selection, Options options = {});
  ZentrioSelected(DeviceKey device, Options options = {});
  ZentrioSelected(std::vector<DeviceKey> devices, Options options = {});
};

// For driver programs: the given virtual devices in simulator mode, so that the
// program writes their inputs and reads their outputs. The options' monitoring
// and simulator fields are ignored.
class ZentrioDriver : public ZentrioSelected {
 public:
  ZentrioDriver(DeviceKey virtdev, Options options = {});
  ZentrioDriver(std::vector<DeviceKey> virtdev, Options options = {});
};

// Runs a cycle-style control program: a module object with automatic
// synchronisation of all devices (options.autorefresh is forced on), the
// end-signal handling without cleanup function, and cycleloop with func and
// cycletime. Returns what cycleloop returns.
Value run_plc(const CycleFunction& func, int cycletime = 50, Options options = {});

}  // namespace zentrio
