// Constants shared by the whole library.
#pragma once

#include <cstddef>

namespace zentrio {

inline constexpr std::size_t PROCESS_IMAGE_SIZE = 4096;

// Edges of change events
inline constexpr int RISING = 31;
inline constexpr int FALLING = 32;
inline constexpr int BOTH = 33;

// IO kinds
inline constexpr int INP = 300;
inline constexpr int OUT = 301;
inline constexpr int MEM = 302;

}  // namespace zentrio
