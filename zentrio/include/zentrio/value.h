// The value type of IOs: none, bool, integer, float, bytes or text.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace zentrio {

using Bytes = std::vector<std::uint8_t>;

class Value {
 public:
  // Integers that fit into int64 are stored as int64; only larger unsigned
  // values use uint64, so equal numbers always compare equal.
  using Storage = std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, Bytes, std::string>;

  Value() = default;
  Value(bool b) : v_(b) {}
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  Value(T i) {
    if constexpr (std::is_signed_v<T>) {
      v_ = static_cast<std::int64_t>(i);
    } else if (static_cast<std::uint64_t>(i) > static_cast<std::uint64_t>(INT64_MAX)) {
      v_ = static_cast<std::uint64_t>(i);
    } else {
      v_ = static_cast<std::int64_t>(i);
    }
  }
  Value(double d) : v_(d) {}
  Value(float f) : v_(static_cast<double>(f)) {}
  Value(Bytes b) : v_(std::move(b)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(const char* s) : v_(std::string(s)) {}

  bool is_none() const { return std::holds_alternative<std::monostate>(v_); }
  bool is_bool() const { return std::holds_alternative<bool>(v_); }
  // Integer in the wider sense: bool counts as 0 or 1, as in the IO setters.
  bool is_int() const {
    return std::holds_alternative<std::int64_t>(v_) || std::holds_alternative<std::uint64_t>(v_);
  }
  bool is_double() const { return std::holds_alternative<double>(v_); }
  bool is_bytes() const { return std::holds_alternative<Bytes>(v_); }
  bool is_text() const { return std::holds_alternative<std::string>(v_); }

  // Typed access; the wrong kind raises TypeError, an integer out of range ValueError.
  bool as_bool() const;
  std::int64_t as_int() const;
  std::uint64_t as_uint() const;
  double as_double() const;  // any number
  const Bytes& as_bytes() const;
  const std::string& as_text() const;

  // Truth value: false for none, zero, empty bytes and empty text.
  bool truth() const;
  explicit operator bool() const { return truth(); }

  // "bool", "int", "float", "bytes", "str" or "NoneType", used in error texts.
  std::string type_name() const;
  // Readable form: 5, 1.5, True, b'\x01A', 'text', None.
  std::string repr() const;

  const Storage& storage() const { return v_; }
  // Numbers compare by value (True == 1), everything else by kind and content.
  friend bool operator==(const Value& a, const Value& b);

 private:
  Storage v_;
};

}  // namespace zentrio
