// Constants shared by the whole library.
#pragma once

#include <cstddef>
#include <string>

namespace zentrio {

inline constexpr std::size_t PROCESS_IMAGE_SIZE = 4096;

// LED states of the base modules; mixtures of the RGB LEDs are sums.
inline constexpr int OFF = 0;
inline constexpr int GREEN = 1;
inline constexpr int RED = 2;
inline constexpr int ORANGE = 3;
inline constexpr int BLUE = 4;
inline constexpr int CYAN = 5;
inline constexpr int MAGENTA = 6;
inline constexpr int WHITE = 7;

// Edges of change events
inline constexpr int RISING = 31;
inline constexpr int FALLING = 32;
inline constexpr int BOTH = 33;

// IO kinds
inline constexpr int INP = 300;
inline constexpr int OUT = 301;
inline constexpr int MEM = 302;

// Name of one of the constants above ("RISING" for 31), empty for any other value.
std::string consttostr(long long value);

}  // namespace zentrio
