// Small text helpers for messages and parsing.
#pragma once

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace zentrio::detail {

inline std::string to_text(const std::string& s) { return s; }
inline std::string to_text(std::string_view s) { return std::string(s); }
inline std::string to_text(const char* s) { return s; }
template <class T>
std::string to_text(const T& v) {
  std::ostringstream os;
  os << v;
  return os.str();
}

// Replaces {0}, {1}, ... in a message pattern.
std::string format_pattern(std::string_view pattern, const std::vector<std::string>& args);

template <class... A>
std::string fmt(std::string_view pattern, const A&... args) {
  return format_pattern(pattern, {to_text(args)...});
}

std::string trim(std::string_view s);
std::string lower(std::string_view s);
// A decimal integer with optional sign and surrounding blanks; none when not one.
std::optional<long long> parse_int(std::string_view s);
// Boolean words 1/yes/true/on and 0/no/false/off in any case.
std::optional<bool> parse_bool_word(std::string_view s);
std::vector<std::string> split(std::string_view s, char sep);
std::string join(const std::vector<std::string>& parts, std::string_view sep);

}  // namespace zentrio::detail
