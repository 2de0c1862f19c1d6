/*
 * Converts the App and Summary objects of a Lumexa configuration from JSON into their structs,
 * raising TypeError when a value has the wrong JSON type. Absent or null keys leave the member at
 * its default. App's saveTS text is parsed as a UTC calendar time by the helpers here, and the
 * time value 0 is used whenever it is not valid.
 */
#include "zentrio/config.h"

#include <cctype>
#include <ctime>

#include "text.h"
#include "zentrio/errors.h"

namespace zentrio {

namespace {

// Missing and null keys both give an empty string. Any other non-string throws and names the key
// and the record.
std::string text_field(const nlohmann::json& obj, const char* key, const char* record) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return {};
  if (!it->is_string()) throw TypeError(detail::fmt("key '{0}' of '{1}' in lumexa configuration must be a text", key, record));
  return it->get<std::string>();
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// "YYYYmmddHHMMSS" as a calendar time; none when the text is not a valid time.
std::optional<std::tm> parse_savets(const std::string& s) {
  if (s.size() != 14) return std::nullopt;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  auto num = [&](int pos, int len) { return std::stoi(s.substr(pos, len)); };
  int year = num(0, 4), mon = num(4, 2), day = num(6, 2), hour = num(8, 2), min = num(10, 2), sec = num(12, 2);
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The digit test has already ruled out negatives, so the clock fields only need upper bounds.
  // Seconds up to 61 pass.
  if (year < 1 || mon < 1 || mon > 12 || day < 1 || hour > 23 || min > 59 || sec > 61) return std::nullopt;
  // February gets a 29th day in leap years, so a day of 29 passes for year 2024 and fails for year
  // 2023.
  int mdays = days[mon - 1] + (mon == 2 && leap(year) ? 1 : 0);
  if (day > mdays) return std::nullopt;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = mon - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = min;
  tm.tm_sec = sec;
  // timegm runs on a copy because it may normalise the fields. Only the week day and year day it
  // derives are kept.
  std::tm copy = tm;
  timegm(&copy);  // fills week day and year day
  tm.tm_wday = copy.tm_wday;
  tm.tm_yday = copy.tm_yday;
  tm.tm_isdst = -1;
  return tm;
}

}  // namespace

App App::from_json(const nlohmann::json& app) {
  if (!app.is_object()) throw TypeError("key 'App' in lumexa configuration must be an object");
  App a;
  a.name = text_field(app, "name", "App");
  a.version = text_field(app, "version", "App");
  a.language = text_field(app, "language", "App");
  if (auto it = app.find("saveTS"); it != app.end()) {
    std::optional<std::tm> ts;
    if (it->is_string()) ts = parse_savets(it->get<std::string>());
    // A saveTS that is not a string, or not a valid 14-digit time, becomes the calendar time of
    // time value 0 in UTC rather than being rejected.
    if (!ts) {
      std::time_t zero = 0;
      std::tm epoch{};
      gmtime_r(&zero, &epoch);
      ts = epoch;
    }
    a.savets = ts;
  }
  // A non-null layout is stored as JSON without further checks.
  if (auto it = app.find("layout"); it != app.end() && !it->is_null()) a.layout = *it;
  return a;
}

Summary Summary::from_json(const nlohmann::json& summary) {
  if (!summary.is_object()) throw TypeError("key 'Summary' in lumexa configuration must be an object");
  Summary s;
  auto get = [&](const char* key, long long& out) {
    auto it = summary.find(key);
    if (it == summary.end() || it->is_null()) return;
    // Floats and strings are refused, so 12.0 throws while 12 is stored.
    if (!it->is_number_integer()) {
      throw TypeError(detail::fmt("key '{0}' of 'Summary' in lumexa configuration must be an integer", key));
    }
    out = it->get<long long>();
  };
  get("inpTotal", s.inptotal);
  get("outTotal", s.outtotal);
  return s;
}

}  // namespace zentrio
