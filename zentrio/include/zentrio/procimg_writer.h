// Cyclic synchronisation of devices with the process image.
#pragma once

#include <atomic>
#include <mutex>

#include "zentrio/event.h"

namespace zentrio {

// Holds the cycle time and the hand-over points of the synchronisation cycle:
// lck_refresh serialises a pass against cycle functions and refresh-list
// changes, newdata is set after every pass. This version has no cycle thread
// yet, so is_alive() stays false and no device is synchronised automatically.
class ProcimgWriter {
 public:
  ProcimgWriter() = default;

  // Cycle time in whole milliseconds, 5 to 2000.
  int refresh() const { return refresh_ms_.load(); }
  void set_refresh(int milliseconds);

  bool is_alive() const { return false; }
  void stop() { newdata.set(); }

  std::mutex lck_refresh;
  Event newdata;

 private:
  std::atomic<int> refresh_ms_{50};
};

}  // namespace zentrio
