/*
 * Maps each warning category to its printed name and writes a warning to standard error as one
 * line of the form "zentrio <name>: <message>". An unlisted enum value prints as "Warning".
 */
#include "zentrio/warnings.h"

#include <cstdio>

namespace zentrio {

const char* warning_category_name(WarningCategory category) {
  switch (category) {
    case WarningCategory::Configuration: return "ConfigurationWarning";
    case WarningCategory::Runtime: return "RuntimeWarning";
    case WarningCategory::Deprecation: return "DeprecationWarning";
    case WarningCategory::Statistics: return "CycleStatistics";
  }
  return "Warning";
}

void stderr_warning_sink(WarningCategory category, const std::string& message) {
  std::fprintf(stderr, "zentrio %s: %s\n", warning_category_name(category), message.c_str());
}

}  // namespace zentrio
