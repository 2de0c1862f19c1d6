// Non-fatal conditions go to a warning sink instead of an exception.
#pragma once

#include <functional>
#include <string>

namespace zentrio {

enum class WarningCategory {
  Configuration,  // invalid offsets, unknown device types, duplicate names, overlaps
  Runtime,        // IO errors, cycle overruns
  Deprecation,    // deprecated calls
  Statistics,     // periodic cycle statistics, when asked for; not filtered by the warning level
};

// "ConfigurationWarning", "RuntimeWarning", "DeprecationWarning" or "CycleStatistics".
const char* warning_category_name(WarningCategory category);

// Receives every warning that passes the module's warning level. It may be called
// from any thread of the module object, so it must be thread-safe.
using WarningSink = std::function<void(WarningCategory category, const std::string& message)>;

// The sink used when none is given: one line on standard error.
void stderr_warning_sink(WarningCategory category, const std::string& message);

}  // namespace zentrio
