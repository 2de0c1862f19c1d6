/*
 * Builds the 16-byte request headers of the network protocol and decodes the server's short
 * answers, with no socket involved. Every header comes from base: byte 0 is 0x01, bytes 1 and 2
 * hold the command letters and byte 15 is 0x17. The builders then copy their numeric fields into
 * fixed offsets in host byte order. The answer helpers map a single status byte or the keep-alive
 * pair to an outcome and check a file-length prefix against MAX_FILE_ANSWER.
 */
#include "net_frames.h"

#include <algorithm>
#include <cstring>

namespace zentrio::detail::net {

namespace {

Header base(std::uint8_t a, std::uint8_t b) {
  Header h{};
  h[0] = 0x01;
  h[1] = a;
  h[2] = b;
  h[15] = 0x17;
  return h;
}

// Copies the value's raw bytes, so the field keeps the host's byte order. The callers' offsets
// keep each field inside the header: a 16-bit value at 5 fills bytes 5 and 6, and a 32-bit value
// at 7 fills bytes 7 to 10.
template <class T>
void put(Header& h, std::size_t at, T value) {
  std::memcpy(h.data() + at, &value, sizeof value);
}

}  // namespace

Header plain_header(char a, char b) { return base(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)); }

Header read_header(std::uint16_t position, std::uint16_t length) {
  Header h = plain_header('D', 'A');
  put(h, 3, position);
  put(h, 5, length);
  return h;
}

Header write_block_header(std::uint16_t entries, std::uint16_t length) {
  Header h = plain_header('F', 'D');
  put(h, 3, entries);
  put(h, 5, length);
  return h;
}

Header set_dirty_header(std::uint16_t position, std::uint16_t length) {
  Header h = plain_header('E', 'Y');
  put(h, 3, position);
  put(h, 5, length);
  return h;
}

Header clear_dirty_header(std::uint16_t position) {
  Header h = plain_header('E', 'Y');
  put(h, 3, position);
  // With 0xFE in byte 7 this "EY" header clears one position. set_dirty_header leaves byte 7 at
  // zero because its length fills only bytes 5 and 6.
  h[7] = 0xFE;
  return h;
}

Header clear_all_dirty_header() {
  Header h = plain_header('E', 'Y');
  // 0xFF with position 0 asks the server to clear the whole table.
  h[7] = 0xFF;
  return h;
}

// Bytes 3 and 4 stay zero here; the argument length and the request number follow at 5 and 7.
Header ioctl_header(std::uint32_t request, std::uint16_t argument_length) {
  Header h = plain_header('I', 'C');
  put(h, 5, argument_length);
  put(h, 7, request);
  return h;
}

Header timeout_header(std::uint16_t milliseconds) {
  Header h = plain_header('C', 'F');
  put(h, 3, milliseconds);
  return h;
}

Header keepalive_header() { return base(0x06, 0x16); }

// Unlike the header fields, the entry is written little-endian byte by byte. For example, position
// 0x0102 with 3 data bytes gives 02 01 03 00 and then the data.
void append_write_entry(Bytes& block, std::uint16_t position, std::span<const std::uint8_t> data) {
  const auto length = static_cast<std::uint16_t>(data.size());
  block.push_back(static_cast<std::uint8_t>(position & 0xFF));
  block.push_back(static_cast<std::uint8_t>(position >> 8));
  block.push_back(static_cast<std::uint8_t>(length & 0xFF));
  block.push_back(static_cast<std::uint8_t>(length >> 8));
  block.insert(block.end(), data.begin(), data.end());
}

Answer one_byte_answer(std::uint8_t byte) {
  // Any byte other than the two known answers counts as Error.
  if (byte == ANSWER_DONE) return Answer::Done;
  if (byte == ANSWER_REFUSED) return Answer::Refused;
  return Answer::Error;
}

bool keepalive_ok(std::span<const std::uint8_t, 2> answer) {
  return answer[0] == KEEPALIVE_ANSWER[0] && answer[1] == KEEPALIVE_ANSWER[1];
}

bool hash_unreadable(const Hash& hash) {
  return std::all_of(hash.begin(), hash.end(), [](std::uint8_t b) { return b == 0xFF; });
}

// The prefix is read in host order. A length of 64u << 20 (67108864) is still accepted, and one
// byte more gives nullopt.
std::optional<std::uint32_t> file_length(std::span<const std::uint8_t, 4> prefix) {
  std::uint32_t n = 0;
  std::memcpy(&n, prefix.data(), sizeof n);
  if (n > MAX_FILE_ANSWER) return std::nullopt;
  return n;
}

}  // namespace zentrio::detail::net
