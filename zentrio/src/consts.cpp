/*
 * Maps a library constant back to its name for readable output. Any value not listed gives an
 * empty string.
 */
#include "zentrio/consts.h"

namespace zentrio {

std::string consttostr(long long value) {
  switch (value) {
    case OFF: return "OFF";
    case GREEN: return "GREEN";
    case RED: return "RED";
    case ORANGE: return "ORANGE";
    case BLUE: return "BLUE";
    case CYAN: return "CYAN";
    case MAGENTA: return "MAGENTA";
    case WHITE: return "WHITE";
    case RISING: return "RISING";
    case FALLING: return "FALLING";
    case BOTH: return "BOTH";
    case INP: return "INP";
    case OUT: return "OUT";
    case MEM: return "MEM";
    // The image size is cast so it can serve as a long long case label.
    case static_cast<long long>(PROCESS_IMAGE_SIZE): return "PROCESS_IMAGE_SIZE";
    default: return "";
  }
}

}  // namespace zentrio
