// A cycle-style program for the end-signal test: counts cycles into "ow",
// mirrors in0 to out0, marks the last cycle in out1 and, in its cleanup
// function, copies in1 to out2 and writes 0xBEEF to "ow".
//
// With the mode run_plc, the same loop without cleanup runs through run_plc, with options that
// leave automatic synchronisation off (run_plc switches it on), and prints what it returned.
//
//   zentrio_signal_child PROCIMG CONFIGRSC [run_plc]
#include <cstdio>
#include <cstring>
#include <exception>

#include "zentrio/zentrio.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  try {
    if (argc > 3 && std::strcmp(argv[3], "run_plc") == 0) {
      zentrio::Options o;
      o.procimg = argv[1];
      o.configrsc = argv[2];
      o.autorefresh = false;
      const zentrio::Value result = zentrio::run_plc(
          [](zentrio::Cycletools& tools) {
            tools.io["out0"].set_value(tools.io["in0"].get_bit());
            if (tools.last) tools.io["out1"].set_value(true);
          },
          5, o);
      std::printf("run_plc returned %s\n", result.is_none() ? "none" : "a value");
      return 0;
    }
    zentrio::Options o;
    o.procimg = argv[1];
    o.configrsc = argv[2];
    o.autorefresh = true;
    zentrio::Zentrio mod(o);
    auto& in0 = mod.io["in0"];
    auto& in1 = mod.io["in1"];
    auto& out0 = mod.io["out0"];
    auto& out1 = mod.io["out1"];
    auto& out2 = mod.io["out2"];
    auto& ow = mod.io["ow"];
    mod.handlesignalend([&] {
      out2.set_value(in1.get_bit());
      ow.set_value(0xBEEF);
    });
    long long cycles = 0;
    mod.cycleloop(
        [&](zentrio::Cycletools& tools) {
          ow.set_value(++cycles & 0x7FFF);
          out0.set_value(in0.get_bit());
          if (tools.last) out1.set_value(true);
        },
        5);
    std::printf("cycleloop ended\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
  return 0;
}
