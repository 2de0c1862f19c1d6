/*
 * Parses INI text with inih while letting sections, keys and values go beyond inih's line and name
 * limits. A first pass checks headers itself, registers every section in file order and rewrites
 * each over-long header or key line into a short marker that indexes a side table. inih then
 * parses the rewritten text, and the value callback turns markers back into the stored strings and
 * files each key under its section. Errors found in the callback are kept in the parse state and
 * become an IniError carrying inih's line number; DEFAULT is split off at the end so
 * IniDocument::get can fall back on it.
 */
#include "ini_reader.h"

#include <ini.h>

#include <algorithm>
#include <map>

#include "text.h"

namespace zentrio::detail {

namespace {

// inih works on lines of at most 199 characters and cuts section names at 49;
// longer sections, keys and values are handed over through a side table.
constexpr std::size_t LONG_LINE = 150;
// Kept below inih's section-name cut so that names near the limit also go through the side table.
constexpr std::size_t LONG_NAME = 40;
// Input that contains this character is rejected up front, so every marker the callback sees came
// from the rewrite.
constexpr char MARK = '\x01';

// Shared by the first pass and the inih callback through inih's user pointer.
struct ParseState {
  std::vector<std::string> table;
  std::vector<IniSection> sections;
  std::map<std::string, std::size_t> index;  // section name -> position in sections
  std::string error;
};

// A string made of MARK and a valid table index, e.g. MARK followed by "3", becomes table[3]; a
// bad index or any other string comes back unchanged.
std::string resolve(const ParseState& ps, const char* s) {
  if (s[0] == MARK) {
    auto n = parse_int(s + 1);
    if (n && *n >= 0 && static_cast<std::size_t>(*n) < ps.table.size()) return ps.table[static_cast<std::size_t>(*n)];
  }
  return s;
}

// Cuts an inline comment (";" after a blank), as inih does for short lines.
std::string cut_comment(const std::string& v) {
  // Starts at 1 because a ';' in the first position has no blank in front of it; e.g. "5 ;note"
  // gives "5".
  for (std::size_t i = 1; i < v.size(); ++i) {
    if (v[i] == ';' && std::isspace(static_cast<unsigned char>(v[i - 1]))) return trim(v.substr(0, i));
  }
  return v;
}

// Returning 0 marks the line as an error for inih; the reason is kept in ps->error for the
// IniError.
int on_value(void* user, const char* section, const char* name, const char* value) {
  auto* ps = static_cast<ParseState*>(user);
  std::string sec = resolve(*ps, section);
  // Keys are lower-cased, so "Name" and "name" count as the same key and the second one is
  // rejected as a duplicate.
  std::string key = lower(resolve(*ps, name));
  std::string val = resolve(*ps, value);
  if (sec.empty()) {
    ps->error = fmt("key '{0}' stands before any section header", key);
    return 0;
  }
  auto it = ps->index.find(sec);
  // Sections are known only from the first pass; inih's own section names are looked up against
  // that index.
  if (it == ps->index.end()) {
    ps->error = fmt("unknown section '{0}'", sec);
    return 0;
  }
  auto& keys = ps->sections[it->second].keys;
  if (std::any_of(keys.begin(), keys.end(), [&](const auto& kv) { return kv.first == key; })) {
    ps->error = fmt("key '{0}' in section '{1}' already exists", key, sec);
    return 0;
  }
  keys.emplace_back(key, val);
  return 1;
}

}  // namespace

std::optional<std::string> IniDocument::get(const IniSection& section, std::string_view key) const {
  for (const auto& [k, v] : section.keys) {
    if (k == key) return v;
  }
  for (const auto& [k, v] : defaults.keys) {
    if (k == key) return v;
  }
  return std::nullopt;
}

IniDocument parse_ini(std::string_view text) {
  // NUL is refused because the prepared text is handed to inih as a C string.
  if (text.find(MARK) != std::string_view::npos || text.find('\0') != std::string_view::npos) {
    throw IniError("file contains control characters");
  }
  // Strips a UTF-8 byte order mark.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

  ParseState ps;
  std::string prepared;
  prepared.reserve(text.size());
  std::size_t lineno = 0;
  for (std::string line : split(text, '\n')) {
    ++lineno;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string t = trim(line);
    std::string out = line;
    if (t.empty() || t[0] == ';' || t[0] == '#') {
      // Over-long comment lines become empty but still emit a newline, so inih's line numbers stay
      // in step with the file.
      if (line.size() > LONG_LINE) out.clear();
    } else if (t[0] == '[') {
      std::size_t close = t.find(']');
      if (close == std::string::npos) throw IniError(fmt("line {0}: section header without ']'", lineno));
      // The name is the text between '[' and the first ']', not trimmed; anything after ']' is
      // ignored by this pass.
      std::string name = t.substr(1, close - 1);
      if (ps.index.count(name)) throw IniError(fmt("section '{0}' already exists", name));
      ps.index.emplace(name, ps.sections.size());
      ps.sections.push_back(IniSection{name, {}});
      // Rewritten as '[' MARK index ']'; e.g. with two table entries already stored the header
      // points at entry 2.
      if (name.size() > LONG_NAME || line.size() > LONG_LINE) {
        out.assign(1, '[');
        out += MARK;
        out += std::to_string(ps.table.size());
        out += ']';
        ps.table.push_back(name);
      }
    } else {
      std::size_t pos = t.find_first_of("=:");
      if (pos == std::string::npos) throw IniError(fmt("line {0}: no '=' or ':' found", lineno));
      std::string key = trim(t.substr(0, pos));
      // The value runs through cut_comment here because inih never sees the original text; e.g.
      // with table size 4 the line becomes MARK "4 = " MARK "5".
      if (key.size() > LONG_NAME || line.size() > LONG_LINE) {
        std::string value = cut_comment(trim(t.substr(pos + 1)));
        out.assign(1, MARK);
        out += std::to_string(ps.table.size());
        out += " = ";
        out += MARK;
        out += std::to_string(ps.table.size() + 1);
        ps.table.push_back(key);
        ps.table.push_back(value);
      }
    }
    // Every input line yields exactly one output line, which keeps line numbers aligned.
    prepared += out;
    prepared += '\n';
  }

  int rc = ini_parse_string(prepared.c_str(), on_value, &ps);
  // A positive rc is the first failing line; any other non-zero rc is reported without a line
  // number.
  if (rc != 0) {
    std::string reason = ps.error.empty() ? "syntax error" : ps.error;
    throw IniError(rc > 0 ? fmt("line {0}: {1}", rc, reason) : reason);
  }
  IniDocument doc;
  for (auto& s : ps.sections) {
    // Duplicate headers were rejected earlier, so at most one DEFAULT section can exist here.
    if (s.name == "DEFAULT") doc.defaults = std::move(s);
    else doc.sections.push_back(std::move(s));
  }
  return doc;
}

}  // namespace zentrio::detail
