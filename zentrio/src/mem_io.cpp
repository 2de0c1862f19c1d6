/*
 * Reports the value of a memory IO, and that value is always its default, because value() returns
 * defaultvalue(). The default is built from the raw default bytes that detail::IOAccess supplies.
 * It is read as a single bit, as text or bytes for lengths above 64 bits, or as a little-endian
 * unsigned number otherwise. valid_utf8 decides whether a long default is text or bytes.
 */
#include "zentrio/mem_io.h"

#include "module_state.h"

namespace zentrio {

namespace {

// Strict UTF-8 check from the standard's rules. Lead bytes C0, C1 and F5 to FF are refused. The
// narrower second-byte ranges after E0, ED, F0 and F4 refuse overlong forms, surrogates and code
// points above U+10FFFF.
bool valid_utf8(const Bytes& b) {
  std::size_t i = 0;
  const std::size_t n = b.size();
  while (i < n) {
    std::uint8_t c = b[i];
    std::size_t extra;
    std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c < 0x80) {
      extra = 0;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    // A sequence cut off by the end fails. Example: with 2 bytes left, a 3-byte lead (extra 2) has
    // only one byte after it, so 2 <= 2 returns false.
    if (n - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      std::uint8_t x = b[i + k];
      // Bytes after the second must have the form 10xxxxxx, so their top two bits shifted down
      // must equal 2.
      if (k == 1 ? (x < lo || x > hi) : (x >> 6) != 2) return false;
    }
    i += extra + 1;
  }
  return true;
}

}  // namespace

Value MemIO::value() const { return defaultvalue(); }

Value MemIO::defaultvalue() const {
  Bytes d = detail::IOAccess::default_bytes(*this);
  if (is_bit()) return detail::IOAccess::default_bit(*this);
  // Zero padding is trimmed at both ends before the text check. When the trimmed bytes are not
  // UTF-8, the untrimmed bytes are returned.
  if (bitlength_ > 64) {
    std::size_t b = 0, e = d.size();
    while (b < e && d[b] == 0) ++b;
    while (e > b && d[e - 1] == 0) --e;
    Bytes text(d.begin() + static_cast<long>(b), d.begin() + static_cast<long>(e));
    if (valid_utf8(text)) return std::string(text.begin(), text.end());
    return d;
  }
  std::uint64_t u = 0;
  // Little-endian over at most the first eight bytes. Example: {0x34, 0x12} gives 0x1234.
  for (std::size_t i = 0; i < d.size() && i < 8; ++i) u |= static_cast<std::uint64_t>(d[i]) << (8 * i);
  return Value(u);
}

}  // namespace zentrio
