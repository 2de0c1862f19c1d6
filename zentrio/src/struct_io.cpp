/*
 * Implements StructIO, an IO whose bytes in the device image hold one value in a struct-style
 * format: a single letter from "cbB?hHiIlLqQefd", or a count followed by 's'. pack turns a Value
 * into bytes following the format letter, byteorder_ and wordorder_, and unpack reverses it. value
 * and set_value connect these to the image, or to a single bit for bit IOs. defaultvalue reads
 * default_ back as a bool, unpacks it when it holds bytes, and otherwise returns an empty Value.
 */
#include "zentrio/struct_io.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "module_state.h"
#include "text.h"
#include "zentrio/device.h"
#include "zentrio/errors.h"

namespace zentrio {

using detail::fmt;

namespace {

constexpr const char* FORMAT_ERROR = "parameter frm has to be a single sign from [cbB?hHiIlLqQefd] or 'COUNTs' e.g. '8s'";

// IEEE 754 half precision, rounding to nearest even.
std::uint16_t half_from_double(double x) {
  std::uint16_t sign = std::signbit(x) ? 0x8000 : 0;
  // NaN keeps its sign and becomes the quiet pattern; infinity keeps its sign.
  if (std::isnan(x)) return sign | 0x7E00;
  if (std::isinf(x)) return sign | 0x7C00;
  double ax = std::fabs(x);
  if (ax == 0.0) return sign;
  int e = 0;
  double f = std::frexp(ax, &e);  // ax = f * 2^e, f in [0.5, 1)
  f *= 2.0;
  e -= 1;  // f in [1, 2)
  // An exponent of 16 or more is beyond the largest half exponent, 15, so it throws instead of
  // giving infinity.
  if (e >= 16) throw ValueError("float too large to pack with e format");
  // Values below 2^-25 become zero. Exactly 2^-25 also rounds to zero, because the tie goes to the
  // even mantissa 0.
  if (e < -25) {
    f = 0.0;
    e = 0;
  } else if (e < -14) {
    // Subnormal example: x = 2^-20 gives f = 1 and e = -20, so f = 2^-6, which times 1024 is 16.
    // The result is 0x0010, i.e. 16 * 2^-24.
    f = std::ldexp(f, 14 + e);  // subnormal
    e = 0;
  } else {
    // A normal value gets the biased exponent e + 15 with the leading 1 dropped, e.g. 1.0 packs as
    // 0x3C00.
    e += 15;
    f -= 1.0;
  }
  f *= 1024.0;
  auto bits = static_cast<std::uint32_t>(f);
  double rest = f - bits;
  // Round half to even: a remainder of exactly 0.5 rounds up only when bits is odd.
  if (rest > 0.5 || (rest == 0.5 && (bits & 1))) {
    ++bits;
    // A mantissa carry moves into the exponent. For example, 65520 gives 1023.5 and rounds to
    // 1024, so e becomes 31 and the call throws.
    if (bits == 1024) {
      bits = 0;
      ++e;
      if (e == 31) throw ValueError("float too large to pack with e format");
    }
  }
  return static_cast<std::uint16_t>(sign | (e << 10) | bits);
}

double half_to_double(std::uint16_t h) {
  int sign = (h >> 15) & 1;
  int e = (h >> 10) & 0x1F;
  int m = h & 0x3FF;
  double v;
  // Subnormals are m * 2^-24; normal values are (m + 1024) * 2^(e - 25), so 0x3C00 gives 1024 *
  // 2^-10 = 1.
  if (e == 0) v = std::ldexp(m, -24);
  else if (e == 31) v = m ? std::nan("") : INFINITY;
  else v = std::ldexp(m + 1024, e - 25);
  return sign ? -v : v;
}

// Stores the low n bytes of u, least significant first, mirrored when big. For 0x1234 with n = 2,
// little gives 34 12 and big gives 12 34.
void put_uint(Bytes& out, std::uint64_t u, std::size_t n, bool big) {
  out.resize(n);
  for (std::size_t i = 0; i < n; ++i) out[big ? n - 1 - i : i] = static_cast<std::uint8_t>(u >> (8 * i));
}

// Assembles in.size() bytes, mirroring put_uint's order.
std::uint64_t get_uint(const Bytes& in, bool big) {
  std::uint64_t u = 0;
  const std::size_t n = in.size();
  for (std::size_t i = 0; i < n; ++i) u |= static_cast<std::uint64_t>(in[big ? n - 1 - i : i]) << (8 * i);
  return u;
}

// Swaps word i with word n/2-1-i of an n-byte value.
void reverse_words(Bytes& b) {
  // For 8 bytes, words W0 W1 W2 W3 become W3 W2 W1 W0, with the two bytes of each word kept in
  // order. With an odd size, the last byte stays in place.
  const std::size_t words = b.size() / 2;
  for (std::size_t i = 0; i < words / 2; ++i) {
    std::size_t j = words - 1 - i;
    std::swap(b[2 * i], b[2 * j]);
    std::swap(b[2 * i + 1], b[2 * j + 1]);
  }
}

}  // namespace

// '?' reports 0 bytes and 's' reports its count.
int StructIO::Format::size() const {
  switch (letter) {
    case 'c': case 'b': case 'B': return 1;
    case '?': return 0;
    case 'h': case 'H': case 'e': return 2;
    case 'i': case 'I': case 'l': case 'L': case 'f': return 4;
    case 'q': case 'Q': case 'd': return 8;
    default: return count;
  }
}

// "h" gives {'h', 1} and "8s" gives {'s', 8}. A lone "s", or anything with non-digits before the
// 's', throws.
StructIO::Format StructIO::parse_format(const std::string& frm) {
  static const std::string letters = "cbB?hHiIlLqQefd";
  if (frm.size() == 1 && letters.find(frm[0]) != std::string::npos) return Format{frm[0], 1};
  if (frm.size() >= 2 && frm.back() == 's' &&
      std::all_of(frm.begin(), frm.end() - 1, [](unsigned char c) { return c >= '0' && c <= '9'; })) {
    std::string digits = frm.substr(0, frm.size() - 1);
    // Counts beyond the image can never fit; keep them large without overflowing.
    int count = digits.size() > 6 ? 1000000 : std::stoi(digits);
    return Format{'s', count};
  }
  throw ValueError(FORMAT_ERROR);
}

StructIO::StructIO(Device& parent, const IOConfig& cfg, int iotype, const std::string& byteorder, Format format,
                   std::string wordorder, std::string replaced_name, int replaced_bit, bool defaultvalue_unset)
    : IOBase(parent, [&] {
        IOConfig c = cfg;
        c.defaultvalue = Value();  // converted below by the format
        return c;
      }(), iotype, byteorder, std::islower(static_cast<unsigned char>(format.letter)) != 0, true),
      format_(format),
      wordorder_(std::move(wordorder)),
      replaced_name_(std::move(replaced_name)),
      replaced_bit_(replaced_bit) {
  const Value& raw = cfg.defaultvalue;
  if (raw.is_none()) {
    if (!defaultvalue_unset) convert_default(raw, false);
    return;
  }
  // Bit IOs keep only the truth of the raw default. Bytes, text and 's' defaults go through
  // convert_default. Numbers are packed directly, so an out-of-range default already throws here,
  // at construction.
  if (is_bit()) {
    default_ = raw.truth();
  } else if (raw.is_bytes() || raw.is_text()) {
    convert_default(raw, false);
  } else if (format_.letter == 's') {
    convert_default(raw, false);
  } else {
    default_ = pack(raw);
  }
}

std::string StructIO::frm() const {
  if (format_.letter == 's') return std::to_string(format_.count) + "s";
  return std::string(1, format_.letter);
}

Bytes StructIO::pack(const Value& v) const {
  const bool big = byteorder_ == "big";
  const char l = format_.letter;
  const auto n = static_cast<std::size_t>(format_.size());
  Bytes out;
  switch (l) {
    case 'c': {
      // 'c' accepts one byte, one-character text, or an integer from 0 to 255.
      if (v.is_bytes() && v.as_bytes().size() == 1) out = v.as_bytes();
      else if (v.is_text() && v.as_text().size() == 1) out = Bytes{static_cast<std::uint8_t>(v.as_text()[0])};
      else if (v.is_int() && v.as_int() >= 0 && v.as_int() <= 255) out = Bytes{static_cast<std::uint8_t>(v.as_int())};
      else throw TypeError(fmt("io '{0}' with format 'c' requires a bytes object of length 1", name_));
      break;
    }
    case 's': {
      if (v.is_bytes()) out = v.as_bytes();
      else if (v.is_text()) out = Bytes(v.as_text().begin(), v.as_text().end());
      else throw TypeError(fmt("argument value of io '{0}' must be bytes, not {1}", name_, v.type_name()));
      out.resize(n, 0);  // shorter values are padded, longer ones cut
      break;
    }
    case 'e': case 'f': case 'd': {
      // Integers and bools are converted to double as well.
      if (!v.is_int() && !v.is_bool() && !v.is_double()) {
        throw TypeError(fmt("argument value of io '{0}' must be a number, not {1}", name_, v.type_name()));
      }
      double d = v.as_double();
      if (l == 'e') {
        put_uint(out, half_from_double(d), 2, big);
      } else if (l == 'f') {
        // Finite values beyond float range are refused, while infinity and NaN pass through to the
        // float.
        if (std::isfinite(d) && std::fabs(d) > FLT_MAX) throw ValueError("float too large to pack with f format");
        float f = static_cast<float>(d);
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        put_uint(out, u, 4, big);
      } else {
        std::uint64_t u;
        std::memcpy(&u, &d, 8);
        put_uint(out, u, 8, big);
      }
      break;
    }
    default: {
      if (!v.is_int() && !v.is_bool()) {
        throw TypeError(fmt("argument value of io '{0}' must be an integer, not {1}", name_, v.type_name()));
      }
      bool is_signed = std::islower(static_cast<unsigned char>(l)) != 0;
      // uint64 storage holds values above INT64_MAX, which fit only the unsigned formats.
      bool is_u64 = std::holds_alternative<std::uint64_t>(v.storage());
      bool fits;
      std::uint64_t bits = is_u64 ? v.as_uint() : static_cast<std::uint64_t>(v.as_int());
      if (is_signed) {
        // Ranges: 'h' (n = 2) accepts -32768..32767 and 'H' accepts 0..65535. The n == 8 case
        // avoids a shift by 64.
        fits = !is_u64 && (n == 8 || (v.as_int() >= -(std::int64_t{1} << (8 * n - 1)) &&
                                      v.as_int() < (std::int64_t{1} << (8 * n - 1))));
      } else {
        fits = is_u64 || (v.as_int() >= 0 && (n == 8 || bits < (std::uint64_t{1} << (8 * n))));
      }
      if (!fits) throw ValueError(fmt("value {0} is out of range for format '{1}' of io '{2}'", v.repr(), l, name_));
      put_uint(out, bits, n, big);
    }
  }
  // Word order is applied after byte order and affects only values longer than 2 bytes.
  if (wordorder_ == "little" && out.size() > 2) reverse_words(out);
  return out;
}

Value StructIO::unpack(const Bytes& data) const {
  Bytes b = data;
  // Word order is undone first, the mirror of pack's last step.
  if (wordorder_ == "little" && b.size() > 2) reverse_words(b);
  const bool big = byteorder_ == "big";
  const char l = format_.letter;
  switch (l) {
    case 'c':
    case 's': return b;
    case 'e': return half_to_double(static_cast<std::uint16_t>(get_uint(b, big)));
    case 'f': {
      auto u = static_cast<std::uint32_t>(get_uint(b, big));
      float f;
      std::memcpy(&f, &u, 4);
      return static_cast<double>(f);
    }
    case 'd': {
      std::uint64_t u = get_uint(b, big);
      double d;
      std::memcpy(&d, &u, 8);
      return d;
    }
    default: {
      std::uint64_t u = get_uint(b, big);
      const std::size_t n = b.size();
      if (std::islower(static_cast<unsigned char>(l))) {
        // Sign extension: 'h' with little-endian bytes FF FE gives u = 0xFEFF; its top bit is set,
        // so the result is -257.
        if (n < 8 && (u >> (8 * n - 1)) & 1) u |= ~std::uint64_t{0} << (8 * n);
        return Value(static_cast<std::int64_t>(u));
      }
      return Value(u);
    }
  }
}

Value StructIO::value() const {
  if (is_bit()) return get_bit();
  return unpack(read_span());
}

void StructIO::set_value(const Value& v) {
  // A readonly IO is refused before any packing, so neither the bit nor the bytes change.
  if (readonly()) refuse_readonly();
  if (is_bit()) {
    write_bit(v.truth());
    return;
  }
  write_span_checked(pack(v));
}

Value StructIO::defaultvalue() const {
  if (auto* b = std::get_if<bool>(&default_)) return *b;
  if (auto* b = std::get_if<Bytes>(&default_)) return unpack(*b);
  return Value();
}

}  // namespace zentrio
