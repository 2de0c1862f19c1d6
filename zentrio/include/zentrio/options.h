// Construction options of the module object and the device selection.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zentrio/warnings.h"

namespace zentrio {

// Scheduling class of the cycle and synchronisation threads.
enum class Scheduling {
  Normal,      // the system's time sharing (SCHED_OTHER)
  Fifo,        // SCHED_FIFO: runs until it blocks or a higher priority wakes
  RoundRobin,  // SCHED_RR: as Fifo, with time slices among equal priorities
};

// Real-time settings for a control program. Each needs a right of the
// process: a real-time class CAP_SYS_NICE or a large enough RLIMIT_RTPRIO,
// memory locking CAP_IPC_LOCK or a large enough RLIMIT_MEMLOCK. A missing right
// is a RuntimeError that names it and says how to grant it, or, with prefer,
// a runtime warning that says what was not applied.
struct Realtime {
  Scheduling scheduling = Scheduling::Normal;
  // 1 to 99 for Fifo and RoundRobin; 0 for Normal (else ValueError).
  int priority = 0;
  // Lock every page of the process in memory (mlockall, current and future),
  // so that a cycle never waits for a page to come back from disk.
  bool lock_memory = false;
  // Processors the cycle and synchronisation threads may run on; empty
  // leaves them where they are. Processors this process may not use are a
  // ValueError.
  std::vector<int> cpus;
  // Warn instead of failing when a right is missing.
  bool prefer = false;

  bool empty() const { return scheduling == Scheduling::Normal && !lock_memory && cpus.empty(); }
};

struct Options {
  // Put every device under automatic synchronisation after configuration.
  bool autorefresh = false;
  // Only read: whole-image reads copy complete spans; writing is refused.
  bool monitoring = false;
  // Read the current output bytes of the image at the end of configuration.
  bool syncoutputs = true;
  // Process image: the driver's character device or a 4096-byte file.
  std::string procimg = "/dev/Kavrin0";
  // Lumexa file; empty searches the controller's known places.
  std::string configrsc;
  // Play the hardware's part: configured outputs become inputs and vice versa.
  bool simulator = false;
  // true: every warning (level 1); false: each distinct warning once (level 0).
  bool debug = true;
  // When set, the warning level instead of debug: -1 none, 0 each distinct
  // warning once, 1 all. Other values: ValueError at construction.
  std::optional<int> debug_level;
  // Replace-IO file to import after configuration; empty for none.
  std::string replace_io_file;
  // Write only the IOs that were set, so several processes can share the image.
  bool shared_procimg = false;
  // Receiver of warnings; empty writes them to standard error.
  WarningSink warning_sink;
  // Keep cycle statistics of the cycle loop and the synchronisation thread.
  bool statistics = true;
  // Every so many milliseconds write both statistics as lines; 0 never.
  int statistics_interval = 0;
  // File the statistics lines are appended to; empty sends them to the
  // warning sink (category Statistics).
  std::string statistics_file;
  // Real-time settings of the synchronisation thread and of every cycle loop,
  // checked at construction.
  Realtime realtime;
};

// A device position or name.
using DeviceKey = std::variant<int, std::string>;

// Which devices of the configuration a module object takes.
struct DevSelect {
  // A DeviceType text; empty means any type.
  std::string type;
  // Name of a device entry key to match; empty matches names and positions.
  std::string other_device_key;
  // Positions and names, or texts compared with other_device_key.
  std::vector<DeviceKey> values;

  bool empty() const { return type.empty() && other_device_key.empty() && values.empty(); }
};

}  // namespace zentrio
