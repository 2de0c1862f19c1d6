// Frames of the network process-image protocol, without any socket.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "zentrio/value.h"

namespace zentrio::detail::net {

inline constexpr int DEFAULT_PORT = 55234;
inline constexpr std::size_t HEADER_SIZE = 16;
inline constexpr std::size_t HASH_SIZE = 16;
inline constexpr std::size_t RECEIVE_BLOCK = 2048;
inline constexpr std::size_t MAX_IOCTL_ARGUMENT = 1024;
// Largest file the client accepts from "PI" and "RP"; the same limit as local Lumexa files.
inline constexpr std::uint32_t MAX_FILE_ANSWER = 64u << 20;

inline constexpr std::uint8_t ANSWER_DONE = 0x1E;
inline constexpr std::uint8_t ANSWER_REFUSED = 0x18;
inline constexpr std::array<std::uint8_t, 2> KEEPALIVE_ANSWER{0x06, 0x16};

using Header = std::array<std::uint8_t, HEADER_SIZE>;
using Hash = std::array<std::uint8_t, HASH_SIZE>;

// Header fields are in the host's byte order, as the server expects them.
Header read_header(std::uint16_t position, std::uint16_t length);                  // "DA"
Header write_block_header(std::uint16_t entries, std::uint16_t length);            // "FD"
Header set_dirty_header(std::uint16_t position, std::uint16_t length);             // "EY"
Header clear_dirty_header(std::uint16_t position);                                 // "EY" 0xFE
Header clear_all_dirty_header();                                                   // "EY" 0xFF
Header ioctl_header(std::uint32_t request, std::uint16_t argument_length);         // "IC"
Header timeout_header(std::uint16_t milliseconds);                                 // "CF"
Header keepalive_header();                                                         // 0x06 0x16
Header plain_header(char a, char b);  // "EX", "PI", "PH", "RP", "RH"

// Appends one write-block entry: position and length little-endian, then the data.
void append_write_entry(Bytes& block, std::uint16_t position, std::span<const std::uint8_t> data);

enum class Answer { Done, Refused, Error };
Answer one_byte_answer(std::uint8_t byte);
bool keepalive_ok(std::span<const std::uint8_t, 2> answer);
// 16 bytes 0xFF: the server could not read or parse the file.
bool hash_unreadable(const Hash& hash);
// Length prefix of a file answer (host order); none when over MAX_FILE_ANSWER.
std::optional<std::uint32_t> file_length(std::span<const std::uint8_t, 4> prefix);

}  // namespace zentrio::detail::net
