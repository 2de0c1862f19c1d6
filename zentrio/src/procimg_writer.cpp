#include "zentrio/procimg_writer.h"

#include "zentrio/errors.h"

namespace zentrio {

void ProcimgWriter::set_refresh(int milliseconds) {
  if (milliseconds < 5 || milliseconds > 2000) throw ValueError("refresh time must be 5 to 2000 milliseconds");
  refresh_ms_ = milliseconds;
}

}  // namespace zentrio
