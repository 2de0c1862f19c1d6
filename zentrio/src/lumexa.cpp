// Reading device and IO entries of a Lumexa configuration.
#include <algorithm>
#include <cmath>
#include <limits>

#include "module_state.h"
#include "text.h"
#include "zentrio/errors.h"

namespace zentrio::detail {

namespace {

// Nesting deeper than any Lumexa file; protects the recursive JSON helpers.
constexpr int MAX_JSON_DEPTH = 64;

// Deepest nesting of objects and arrays, counted in one pass over the bytes.
// Exact for valid JSON, which is all that the parser accepts afterwards.
int json_depth(std::string_view text) {
  // Braces and brackets inside string literals are not counted, because in_string skips bytes
  // until the closing quote. Example: {"a":[1,{"b":"[["}]} gives 3, since the two brackets inside
  // the string are ignored.
  int depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '{':
      case '[': deepest = std::max(deepest, ++depth); break;
      case '}':
      // Closers are not matched against openers, so depth can fall below zero for malformed text;
      // the parser then rejects that text.
      case ']': --depth; break;
      default: break;
    }
  }
  return deepest;
}

}  // namespace

// Text nested deeper than MAX_JSON_DEPTH fails before it reaches the parser. Any parse exception
// becomes the same RuntimeError, so callers see one message for every unreadable file.
nlohmann::json parse_lumexa_text(std::string_view text) {
  static const std::string unreadable =
      "can not read Lumexa configuration - check your hardware configuration http://orvotron/";
  if (json_depth(text) > MAX_JSON_DEPTH) throw RuntimeError(unreadable);
  try {
    return nlohmann::json::parse(text);
  } catch (const std::exception&) {
    throw RuntimeError(unreadable);
  }
}

// Converts a JSON value to a 64-bit integer when it holds a whole number. Integers pass directly,
// strings go through parse_int, and floats pass only when finite, whole and at most 9.0e15 in
// magnitude. Examples: 3.0 gives 3; 3.5, true and null give none.
std::optional<long long> json_int(const nlohmann::json& v) {
  if (v.is_number_integer()) {
    // Unsigned values above INT64_MAX would not fit in get<long long>, so they give none.
    if (v.is_number_unsigned() && v.get<unsigned long long>() > static_cast<unsigned long long>(INT64_MAX)) {
      return std::nullopt;
    }
    return v.get<long long>();
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    // The 9.0e15 bound lies below 2^53, where every whole double is still exact, so the cast loses
    // nothing.
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e15) return std::nullopt;
    return static_cast<long long>(d);
  }
  if (v.is_string()) return parse_int(v.get<std::string>());
  return std::nullopt;
}

namespace {

// Renders a value for error messages: strings without quotes, anything else as compact JSON.
std::string text_of(const nlohmann::json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

// Returns a reference into entry. The error names the device, or '?' while the name itself is
// being looked up.
const nlohmann::json& required(const nlohmann::json& entry, const char* key, const std::string& name) {
  auto it = entry.find(key);
  if (it == entry.end()) throw LookupError(fmt("device '{0}' in lumexa configuration lacks key '{1}'", name, key));
  return *it;
}

// A missing or null key gives an empty string; any other non-string value is a TypeError.
std::string optional_text(const nlohmann::json& entry, const char* key, const std::string& name) {
  auto it = entry.find(key);
  if (it == entry.end() || it->is_null()) return {};
  if (!it->is_string()) {
    throw TypeError(fmt("key '{1}' of device '{0}' in lumexa configuration must be a text", name, key));
  }
  return it->get<std::string>();
}

// A missing or null key gives 0. A value that json_int rejects, or one outside the 32-bit int
// range, is a TypeError.
int optional_int(const nlohmann::json& entry, const char* key, const std::string& name) {
  auto it = entry.find(key);
  if (it == entry.end() || it->is_null()) return 0;
  auto v = json_int(*it);
  if (!v || *v < INT32_MIN || *v > INT32_MAX) {
    throw TypeError(fmt("key '{1}' of device '{0}' in lumexa configuration must be an integer", name, key));
  }
  return static_cast<int>(*v);
}

// Bounds are inclusive and must fit in int, since the result is narrowed. A value that is not a
// whole number and a value out of bounds get separate messages; for example, 2.5 gives 'must be a
// whole number, not 2.5'.
int ranged(const nlohmann::json& v, long long lo, long long hi, const std::string& what) {
  auto n = json_int(v);
  if (!n) throw ValueError(fmt("{0} in lumexa configuration must be a whole number, not {1}", what, text_of(v)));
  if (*n < lo || *n > hi) {
    throw ValueError(fmt("{0} in lumexa configuration must be between {1} and {2}, not {3}", what, lo, hi, *n));
  }
  return static_cast<int>(*n);
}

}  // namespace

// Reads name, type and productType as required keys, then the required objects inp, out and mem,
// then the optional texts, extend and the variant integers. offset and position come from the
// caller, not from entry.
DeviceEntry parse_device_entry(const nlohmann::json& entry, int offset, int position) {
  DeviceEntry e;
  const auto& name = required(entry, "name", "?");
  if (!name.is_string()) throw TypeError("key 'name' of a device in lumexa configuration must be a text");
  e.name = name.get<std::string>();
  const auto& type = required(entry, "type", e.name);
  if (!type.is_string()) throw TypeError(fmt("key 'type' of device '{0}' in lumexa configuration must be a text", e.name));
  e.type = type.get<std::string>();
  e.producttype = ranged(required(entry, "productType", e.name), 0, INT32_MAX,
                         fmt("key 'productType' of device '{0}'", e.name));
  e.offset = offset;
  e.position = position;
  // inp, out and mem are stored as pointers into entry, so those members stay valid only while
  // entry lives.
  for (auto [key, slot] : {std::pair{"inp", &e.inp}, std::pair{"out", &e.out}, std::pair{"mem", &e.mem}}) {
    const auto& obj = required(entry, key, e.name);
    if (!obj.is_object()) {
      throw TypeError(fmt("key '{1}' of device '{0}' in lumexa configuration must be an object", e.name, key));
    }
    *slot = &obj;
  }
  e.bmk = optional_text(entry, "bmk", e.name);
  e.catalognr = optional_text(entry, "catalogNr", e.name);
  e.comment = optional_text(entry, "comment", e.name);
  e.guid = optional_text(entry, "GUID", e.name);
  e.id = optional_text(entry, "id", e.name);
  if (auto it = entry.find("extend"); it != entry.end() && !it->is_null()) {
    if (!it->is_object()) {
      throw TypeError(fmt("key 'extend' of device '{0}' in lumexa configuration must be an object", e.name));
    }
    e.extend = *it;
  }
  e.inpvariant = optional_int(entry, "inpVariant", e.name);
  e.outvariant = optional_int(entry, "outVariant", e.name);
  return e;
}

// entry is a list whose first eight fields are, in order: name, default value, bit length, byte
// address, export flag, index, bmk and bit address. Fields beyond the eighth are ignored.
IOConfig parse_io_entry(const nlohmann::json& entry, const std::string& where) {
  if (!entry.is_array() || entry.size() < 8) {
    throw ValueError(fmt("{0} in lumexa configuration must be a list of 8 fields", where));
  }
  IOConfig c;
  if (!entry[0].is_string()) throw TypeError(fmt("name of {0} in lumexa configuration must be a text", where));
  c.name = entry[0].get<std::string>();

  const auto& dv = entry[1];
  // Unsigned is tested before signed integer, because nlohmann also reports unsigned numbers as
  // integers. Null, arrays and objects leave defaultvalue as constructed.
  if (dv.is_boolean()) c.defaultvalue = dv.get<bool>();
  else if (dv.is_number_unsigned()) c.defaultvalue = dv.get<unsigned long long>();
  else if (dv.is_number_integer()) c.defaultvalue = dv.get<long long>();
  else if (dv.is_number_float()) c.defaultvalue = dv.get<double>();
  else if (dv.is_string()) c.defaultvalue = dv.get<std::string>();

  // A bit length may cover the whole process image but no more, and zero is allowed.
  c.bitlength = ranged(entry[2], 0, static_cast<long long>(PROCESS_IMAGE_SIZE) * 8, "bit length of " + where);
  c.byte_address = ranged(entry[3], 0, 65535, "byte address of " + where);

  const auto& ex = entry[4];
  if (ex.is_boolean()) {
    c.export_flags = ex.get<bool>() ? 1 : 0;
  } else {
    auto n = json_int(ex);
    if (!n) throw ValueError(fmt("export flag of {0} in lumexa configuration must be a number, not {1}", where, text_of(ex)));
    // Only the lowest bit of a numeric flag is kept: 3 gives 1, and 2 gives 0.
    c.export_flags = static_cast<int>(*n & 1);
  }

  // A null index becomes empty, and numbers are kept as their JSON text, so 5 becomes "5".
  c.index = entry[5].is_null() ? std::string() : text_of(entry[5]);

  if (entry[6].is_string()) c.bmk = entry[6].get<std::string>();
  else if (!entry[6].is_null()) throw TypeError(fmt("bmk of {0} in lumexa configuration must be a text", where));

  const auto& ba = entry[7];
  // An empty string marks an IO without a bit address and is stored as -1. Any other value must
  // address a bit inside the image.
  if (ba.is_string() && ba.get<std::string>().empty()) {
    c.bit_address = -1;
  } else {
    c.bit_address = ranged(ba, 0, static_cast<long long>(PROCESS_IMAGE_SIZE) * 8 - 1, "bit address of " + where);
  }
  return c;
}

}  // namespace zentrio::detail
