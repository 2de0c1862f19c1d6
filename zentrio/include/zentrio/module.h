// The module object: configuration, devices, IOs and the whole-image operations.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "zentrio/base.h"
#include "zentrio/config.h"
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

  // Ends loops; with full also stops synchronisation and writes outputs.
  void exit(bool full = true);
  // Full exit, then closes the process image and drops devices and IOs.
  void cleanup();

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
  void configure();

 private:
  friend detail::ModuleState& detail::state_of(const Zentrio& mod);
  friend class IOListScope;
  void init(Options options);
  void configure(const nlohmann::json& config);
  Device& resolve(const DeviceArg& arg);
  std::vector<std::shared_ptr<Device>> chosen(const DeviceArg& arg);
  bool read_image(const DeviceArg& arg, const char* refuse, const char* action, bool outputs);
  void exit_jobs();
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

}  // namespace zentrio
