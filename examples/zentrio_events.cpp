// An event-style control program: functions run when inputs change.
//
//   zentrio_events PROCIMG CONFIGRSC
//
// dio_I_1 is mirrored to dio_O_1; a rising edge of dio_I_2 switches dio_O_2 on,
// and dio_O_2 goes off again 2 seconds after dio_I_3 rose (a timer event);
// changes of AnalogInput_1 are printed by a function in a thread of its own.
// The program runs until SIGINT or SIGTERM; it then switches all outputs off.
#include <cstdio>
#include <exception>
#include <string>

#include "zentrio/zentrio.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PROCIMG CONFIGRSC\n", argv[0]);
    return 2;
  }
  try {
    zentrio::Options options;
    options.procimg = argv[1];
    options.configrsc = argv[2];
    options.autorefresh = true;  // the synchronisation thread keeps the buffers current
    zentrio::Zentrio mod(options);

    // Runs after the synchronisation stopped, between a final read and a final write.
    mod.handlesignalend([&mod] {
      for (const auto& out : mod.device["dio"].get_outputs()) out->set_value(false);
    });

    zentrio::IOBase& motor = mod.io["dio_O_2"];
    // prefire: the output follows the input already at the start.
    mod.io["dio_I_1"].reg_event(
        [&mod](const std::string&, const zentrio::Value& value) { mod.io["dio_O_1"].set_value(value); }, 0,
        zentrio::BOTH, false, true);
    mod.io["dio_I_2"].reg_event([&motor](const std::string&, const zentrio::Value&) { motor.set_value(true); }, 0,
                                zentrio::RISING);
    mod.io["dio_I_3"].reg_timerevent([&motor](const std::string&, const zentrio::Value&) { motor.set_value(false); },
                                     2000, zentrio::RISING);
    mod.io["AnalogInput_1"].reg_event(
        zentrio::EventFunction([](zentrio::EventCallback& cb) {
          // A slow consumer would not hold up the other event functions here.
          std::printf("%s is now %s\n", cb.ioname.c_str(), cb.iovalue.repr().c_str());
          std::fflush(stdout);
        }),
        0, zentrio::BOTH, true);

    std::printf("running\n");
    std::fflush(stdout);
    mod.mainloop();
    std::printf("stopped, io errors %d\n", mod.ioerrors());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
  return 0;
}
