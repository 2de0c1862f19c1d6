// A program for the SIGKILL test: writes the outputs w16, w32 and w64 over and
// over, each time with all its bytes set to the same value (1, 2, ... 127, 1,
// ...), until it is killed. Prints "ready" once the first values are written.
//
//   zentrio_kill_child PROCIMG CONFIGRSC write|shared|sync
#include <cstdio>
#include <cstring>
#include <exception>

#include "zentrio/zentrio.h"

namespace {

void set_all(zentrio::Zentrio& mod, long long k) {
  mod.io["w16"].set_value(k * 0x0101);
  mod.io["w32"].set_value(k * 0x01010101);
  mod.io["w64"].set_value(k * 0x0101010101010101);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::string mode = argv[3];
  try {
    zentrio::Options o;
    o.procimg = argv[1];
    o.configrsc = argv[2];
    o.shared_procimg = mode == "shared";
    o.autorefresh = mode == "sync";
    zentrio::Zentrio mod(o);
    long long k = 0;
    if (mode == "sync") {
      mod.cycleloop(
          [&](zentrio::Cycletools& tools) {
            set_all(mod, k % 127 + 1);
            ++k;
            if (tools.first) {
              std::printf("ready\n");
              std::fflush(stdout);
            }
          },
          5);
      return 0;
    }
    for (;; ++k) {
      set_all(mod, k % 127 + 1);
      mod.writeprocimg();
      if (k == 0) {
        std::printf("ready\n");
        std::fflush(stdout);
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
}
