/*
 * Implements Value's conversions, truthiness, type names, Python-style repr and equality over its
 * variant. Conversions widen along bool, integer and float. They throw TypeError for an unrelated
 * kind and ValueError when a number does not fit. Equality compares numbers by value across those
 * kinds before falling back to comparing the stored variants.
 */
#include "zentrio/value.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "text.h"
#include "zentrio/errors.h"

namespace zentrio {

namespace {

[[noreturn]] void wrong(const Value& v, const char* wanted) {
  throw TypeError(detail::fmt("value must be {0}, not {1}", wanted, v.type_name()));
}

std::string float_text(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
  char buf[64];
  // Without a format argument, to_chars writes the shortest text that reads back to the same
  // double, so 3.0 comes out as "3"; 64 bytes holds any such text.
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, d);
  std::string s(buf, p);
  // Keep a visible fraction so floats and integers read differently.
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

}  // namespace

bool Value::as_bool() const {
  if (auto* b = std::get_if<bool>(&v_)) return *b;
  // Integers convert by truthiness: zero is false, any other value true.
  if (is_int()) return truth();
  wrong(*this, "bool");
}

std::int64_t Value::as_int() const {
  if (auto* i = std::get_if<std::int64_t>(&v_)) return *i;
  if (auto* b = std::get_if<bool>(&v_)) return *b ? 1 : 0;
  // A value held as uint64 is rejected here with ValueError, even when small, rather than with
  // TypeError.
  if (std::holds_alternative<std::uint64_t>(v_)) throw ValueError(detail::fmt("value {0} exceeds int64", repr()));
  wrong(*this, "int");
}

std::uint64_t Value::as_uint() const {
  if (auto* u = std::get_if<std::uint64_t>(&v_)) return *u;
  // All other kinds go through as_int, so bool gives 0 or 1 and unrelated kinds throw there; a
  // negative result then raises ValueError.
  std::int64_t i = as_int();
  if (i < 0) throw ValueError(detail::fmt("value {0} is negative", i));
  return static_cast<std::uint64_t>(i);
}

double Value::as_double() const {
  if (auto* d = std::get_if<double>(&v_)) return *d;
  // A uint64 above 2^53 may be rounded by this conversion.
  if (auto* u = std::get_if<std::uint64_t>(&v_)) return static_cast<double>(*u);
  if (auto* i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
  if (auto* b = std::get_if<bool>(&v_)) return *b ? 1.0 : 0.0;
  wrong(*this, "float");
}

const Bytes& Value::as_bytes() const {
  if (auto* b = std::get_if<Bytes>(&v_)) return *b;
  wrong(*this, "bytes");
}

const std::string& Value::as_text() const {
  if (auto* s = std::get_if<std::string>(&v_)) return *s;
  wrong(*this, "str");
}

bool Value::truth() const {
  return std::visit(
      [](const auto& x) -> bool {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) return false;
        else if constexpr (std::is_same_v<T, Bytes> || std::is_same_v<T, std::string>) return !x.empty();
        else return x != 0;
      },
      v_);
}

std::string Value::type_name() const {
  // Relies on the variant's alternative order: monostate, bool, two integer kinds, double, Bytes,
  // then string. Reordering the variant would mislabel types.
  switch (v_.index()) {
    case 0: return "NoneType";
    case 1: return "bool";
    case 2:
    case 3: return "int";
    case 4: return "float";
    case 5: return "bytes";
    default: return "str";
  }
}

std::string Value::repr() const {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) return "None";
        else if constexpr (std::is_same_v<T, bool>) return x ? "True" : "False";
        else if constexpr (std::is_same_v<T, double>) return float_text(x);
        else if constexpr (std::is_same_v<T, Bytes>) {
          std::string s = "b'";
          for (auto c : x) {
            // Printable ASCII other than quote and backslash is copied; every other byte becomes a
            // two-digit hex escape, e.g. byte 10 gives \x0a.
            if (c >= 32 && c < 127 && c != '\'' && c != '\\') {
              s += static_cast<char>(c);
            } else {
              char buf[8];
              std::snprintf(buf, sizeof buf, "\\x%02x", c);
              s += buf;
            }
          }
          return s + "'";
        } else if constexpr (std::is_same_v<T, std::string>) return "'" + x + "'";
        else return std::to_string(x);
      },
      v_);
}

bool operator==(const Value& a, const Value& b) {
  auto numeric = [](const Value& v) { return v.is_bool() || v.is_int() || v.is_double(); };
  if (numeric(a) && numeric(b)) {
    // If either side is a double, both compare as doubles, so 1 == 1.0 and True == 1.0.
    if (a.is_double() || b.is_double()) return a.as_double() == b.as_double();
    bool au = std::holds_alternative<std::uint64_t>(a.storage());
    bool bu = std::holds_alternative<std::uint64_t>(b.storage());
    // A uint64 against a signed or bool value compares unequal even for the same magnitude, e.g.
    // uint64 5 against int64 5.
    if (au || bu) return au && bu && a.as_uint() == b.as_uint();
    return a.as_int() == b.as_int();
  }
  // Non-numeric or mixed kinds use variant equality, which is false whenever the alternatives
  // differ, so b'x' never equals 'x'.
  return a.storage() == b.storage();
}

}  // namespace zentrio
