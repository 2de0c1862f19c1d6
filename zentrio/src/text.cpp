/*
 * Implements the string helpers declared in text.h: positional message formatting, whitespace
 * trimming, lowercasing, strict integer and boolean-word parsing, and splitting and joining on a
 * separator. Both parsers trim first, so blanks around the text are ignored. They return an empty
 * optional for anything that is not wholly a number or a known word.
 */
#include "text.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace zentrio::detail {

std::string format_pattern(std::string_view pattern, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(pattern.size() + 32);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '{') {
      // A brace with no closing brace, an empty or non-numeric index, or an index past args is
      // copied literally; e.g. with one arg "x", "{0}-{1}" gives "x-{1}".
      std::size_t close = pattern.find('}', i);
      if (close != std::string_view::npos) {
        std::string_view idx = pattern.substr(i + 1, close - i - 1);
        unsigned n = 0;
        auto [p, ec] = std::from_chars(idx.data(), idx.data() + idx.size(), n);
        if (ec == std::errc() && p == idx.data() + idx.size() && !idx.empty() && n < args.size()) {
          out += args[n];
          // Jump to the closing brace; the loop's ++i then resumes just after it.
          i = close;
          continue;
        }
      }
    }
    out += pattern[i];
  }
  return out;
}

std::string trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::optional<long long> parse_int(std::string_view s) {
  std::string t = trim(s);
  std::string_view v = t;
  bool neg = false;
  if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
    neg = v[0] == '-';
    v.remove_prefix(1);
  }
  // Rejects an empty remainder and any second sign, inner space or other non-digit, so "-", "--5"
  // and "1 2" all give none.
  if (v.empty() || !std::all_of(v.begin(), v.end(), [](unsigned char c) { return std::isdigit(c); })) {
    return std::nullopt;
  }
  unsigned long long n = 0;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  // Fails with result_out_of_range for magnitudes beyond unsigned 64-bit.
  if (ec != std::errc() || p != v.data() + v.size()) return std::nullopt;
  if (neg) {
    // 2^63 is allowed only with a minus sign and maps directly to INT64_MIN, since negating it as
    // long long would overflow.
    if (n > 9223372036854775808ULL) return std::nullopt;
    return n == 9223372036854775808ULL ? INT64_MIN : -static_cast<long long>(n);
  }
  if (n > 9223372036854775807ULL) return std::nullopt;
  return static_cast<long long>(n);
}

std::optional<bool> parse_bool_word(std::string_view s) {
  std::string w = lower(trim(s));
  if (w == "1" || w == "yes" || w == "true" || w == "on") return true;
  if (w == "0" || w == "no" || w == "false" || w == "off") return false;
  return std::nullopt;
}

std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    std::size_t pos = s.find(sep, start);
    if (pos == std::string_view::npos) {
      // The last piece is always added, so empty input yields one empty string and "a,,b," yields
      // a, "", b, "".
      out.emplace_back(s.substr(start));
      break;
    }
    out.emplace_back(s.substr(start, pos - start));
    start = pos + 1;
  }
  return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

}  // namespace zentrio::detail
