// A cycle-style control program, run like a PLC task every 20 ms.
//
//   zentrio_cycle PROCIMG CONFIGRSC
//
// dio_O_1 blinks (5 cycles on, 5 off) while dio_I_1 is on; dio_O_2 switches
// on once dio_I_2 was on for 500 ms; dio_O_3 gives a 1-second pulse on each
// rising edge of dio_I_3; AnalogOutput_1 counts the cycles. On SIGINT or
// SIGTERM the function runs once more with `last` set and switches
// everything off; the program then ends normally.
#include <cstdio>
#include <exception>

#include "zentrio/zentrio.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PROCIMG CONFIGRSC\n", argv[0]);
    return 2;
  }
  long long cycles = 0;
  auto plc = [&cycles](zentrio::Cycletools& ct) {
    auto& io = ct.io;
    if (ct.first) {
      std::printf("running\n");
      std::fflush(stdout);
    }
    ++cycles;
    if (ct.last) {
      for (const char* name : {"dio_O_1", "dio_O_2", "dio_O_3", "AnalogOutput_1"}) io[name].set_value(0);
      return;
    }
    io["dio_O_1"].set_value(io["dio_I_1"].get_bit() && ct.flag5c);

    if (io["dio_I_2"].get_bit()) ct.set_ton("start", 500);
    io["dio_O_2"].set_value(ct.get_ton("start"));

    if (ct.changed(io["dio_I_3"], zentrio::RISING)) ct.set_tp("pulse", 1000);
    io["dio_O_3"].set_value(ct.get_tp("pulse"));

    io["AnalogOutput_1"].set_value(cycles & 0x7FFF);
  };
  try {
    zentrio::Options options;
    options.procimg = argv[1];
    options.configrsc = argv[2];
    // Synchronisation of every device, end-signal handling and the cycle loop in one call.
    zentrio::run_plc(plc, 20, options);
    std::printf("stopped after %lld cycles\n", cycles);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
  return 0;
}
