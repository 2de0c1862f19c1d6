// Construction options of the module object and the device selection.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zentrio/warnings.h"

namespace zentrio {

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
