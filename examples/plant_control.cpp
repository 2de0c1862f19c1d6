// The control program of a small tank plant (examples/lumexa/plant.rsc), meant to run against
// Pellicon's simulator: start the simulator with that Lumexa file, run this program on the same
// process-image file, and set its inputs in the watch mode's IO windows.
//
//   plant_control PROCIMG CONFIGRSC
//
// - start_button (rising edge) starts the pump; stop_button or level_high stops it.
// - pump and running_lamp show that the pump runs; LED A1 of the base module is green then.
// - level_high opens drain_valve and lets alarm_lamp and LED A2 blink.
// - pump_speed follows the gap between level_setpoint (hmi) and tank_level, 0 to 1000.
// - level_percent shows tank_level (0 to 1000) in percent; cycle_count counts the cycles.
//
// It ends on SIGINT or SIGTERM with everything switched off.
#include <algorithm>
#include <cstdio>
#include <exception>

#include "zentrio/zentrio.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PROCIMG CONFIGRSC\n", argv[0]);
    return 2;
  }
  bool running = false;
  std::int64_t cycles = 0;
  auto plc = [&](zentrio::Cycletools& ct) {
    auto& io = ct.io;
    auto* talwin = dynamic_cast<zentrio::Talwin*>(ct.talwin);
    if (ct.first) {
      std::printf("plant control running on %s\n", argv[1]);
      std::fflush(stdout);
    }
    ++cycles;
    if (ct.last) {
      for (const char* name : {"pump", "drain_valve", "alarm_lamp", "running_lamp"}) io[name].set_value(false);
      io["pump_speed"].set_value(0);
      if (talwin) {
        talwin->set_A1(zentrio::OFF);
        talwin->set_A2(zentrio::OFF);
      }
      return;
    }

    const bool level_high = io["level_high"].get_bit();
    if (ct.changed(io["start_button"], zentrio::RISING)) running = true;
    if (io["stop_button"].get_bit() || level_high) running = false;

    io["pump"].set_value(running);
    io["running_lamp"].set_value(running);
    io["drain_valve"].set_value(level_high);
    io["alarm_lamp"].set_value(level_high && ct.flag5c);

    const std::int64_t level = std::clamp<std::int64_t>(io["tank_level"].value().as_int(), 0, 1000);
    const std::int64_t setpoint = io["level_setpoint"].value().as_int();
    io["pump_speed"].set_value(running ? std::clamp<std::int64_t>(setpoint - level, 0, 1000) : 0);
    io["level_percent"].set_value(level / 10);
    io["cycle_count"].set_value(cycles & 0x7FFFFFFF);

    if (talwin) {
      talwin->set_A1(running ? zentrio::GREEN : zentrio::OFF);
      talwin->set_A2(level_high && ct.flag5c ? zentrio::RED : zentrio::OFF);
    }
  };
  try {
    zentrio::Options options;
    options.procimg = argv[1];
    options.configrsc = argv[2];
    // The simulator writes the inputs into the same file; each side writes only its own bytes.
    zentrio::run_plc(plc, 50, options);
    std::printf("plant control stopped after %lld cycles\n", static_cast<long long>(cycles));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
  return 0;
}
