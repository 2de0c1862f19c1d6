// A small control program: mirrors the first digital input of the module "dio"
// to its first output, shows the state on LED A1 and counts cycles.
//
//   zentrio_control PROCIMG CONFIGRSC [CYCLES]
//
// PROCIMG is the process image (the driver's device on a controller, a
// 4096-byte file for simulation), CONFIGRSC the Lumexa file, for example
// examples/lumexa/modules.rsc.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>

#include "zentrio/zentrio.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PROCIMG CONFIGRSC [CYCLES]\n", argv[0]);
    return 2;
  }
  const int cycles = argc > 3 ? std::atoi(argv[3]) : 1;
  try {
    zentrio::Options options;
    options.procimg = argv[1];
    options.configrsc = argv[2];
    zentrio::Zentrio mod(options);

    for (const auto& dev : mod.device.all()) {
      std::printf("device %-12s position %3d offset %4d length %3d ios %zu\n", dev->name().c_str(), dev->position(),
                  dev->offset(), dev->length(), dev->size());
    }

    // Held references are the fast way to reach IOs in a cycle.
    zentrio::IOBase& input = mod.io["dio_I_1"];
    zentrio::IOBase& output = mod.io["dio_O_1"];
    auto* talwin = dynamic_cast<zentrio::Talwin*>(mod.talwin());

    for (int cycle = 0; cycle < cycles; ++cycle) {
      if (!mod.readprocimg()) std::fprintf(stderr, "could not read the process image\n");
      const bool on = input.get_bit();
      output.set_value(on);
      if (talwin) talwin->set_A1(on ? zentrio::GREEN : zentrio::OFF);
      if (!mod.writeprocimg()) std::fprintf(stderr, "could not write the process image\n");
      if (cycle + 1 < cycles) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::printf("input dio_I_1 %s, output dio_O_1 %s, io errors %d\n", input.get_bit() ? "on" : "off",
                output.get_bit() ? "on" : "off", mod.ioerrors());
    mod.cleanup();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
  return 0;
}
