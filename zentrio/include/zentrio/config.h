// Records copied from the Lumexa configuration.
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace zentrio {

// Lumexa file location when none is given, in search order.
inline constexpr const char* LUMEXA_SEARCH_PATHS[] = {"/etc/orvo/config.rsc", "/opt/HALDEK/config.rsc"};

// Information about the configuration tool ("App").
struct App {
  std::string name;
  std::string version;
  std::string language;
  // Save time stamp "YYYYmmddHHMMSS"; unparsable texts give the epoch start,
  // a missing key leaves it empty.
  std::optional<std::tm> savets;
  nlohmann::json layout = nlohmann::json::object();

  static App from_json(const nlohmann::json& app);
};

// Totals of the configuration ("Summary").
struct Summary {
  long long inptotal = -1;
  long long outtotal = -1;

  static Summary from_json(const nlohmann::json& summary);
};

}  // namespace zentrio
