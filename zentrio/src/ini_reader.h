// INI text as used by replace-IO files: sections in file order, keys without
// case, and a DEFAULT section whose keys apply to every other section.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zentrio::detail {

struct IniSection {
  std::string name;
  std::vector<std::pair<std::string, std::string>> keys;  // lower-case key, value
};

struct IniDocument {
  std::vector<IniSection> sections;  // without DEFAULT
  IniSection defaults;

  // The section's own value, else the DEFAULT value.
  std::optional<std::string> get(const IniSection& section, std::string_view key) const;
};

class IniError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws IniError with a reason on malformed text.
IniDocument parse_ini(std::string_view text);

}  // namespace zentrio::detail
