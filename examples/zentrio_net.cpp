// A control program on a remote controller: the process image over TCP from
// the controller's process-image server (tools/procimg_server.py plays one).
// Mirrors the first digital input of "dio" to its first output for a number of
// cycles, with the outputs' defaults as the values the server writes should
// the connection break.
//
//   zentrio_net HOST[:PORT] [CYCLES]
//
// Shows the typed access of the library: IOs and the base module as their
// classes, wait options, a registration handle, and the debug level -1.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "zentrio/zentrio.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s HOST[:PORT] [CYCLES]\n", argv[0]);
    return 2;
  }
  std::string host = argv[1];
  int port = zentrio::NET_DEFAULT_PORT;
  if (auto colon = host.find(':'); colon != std::string::npos) {
    port = std::atoi(host.c_str() + colon + 1);
    host.resize(colon);
  }
  const int cycles = argc > 2 ? std::atoi(argv[2]) : 10;
  try {
    zentrio::Options options;
    options.autorefresh = true;
    options.debug_level = -1;  // no warnings at all, also during configuration
    zentrio::OrvoNetIO mod(zentrio::NetAddress(host, port), options);
    mod.net_setdefaultvalues();  // what the server writes when we are gone

    // Typed access without casts; a wrong class is a TypeError naming both.
    if (mod.talwin()) mod.base<zentrio::Base>();
    zentrio::IOBase& in = mod.io["dio_I_1"];
    zentrio::IOBase& out = mod.io["dio_O_1"];

    // The returned handle unregisters exactly this registration later.
    int changes = 0;
    auto handle = in.reg_event([&changes](const std::string&, const zentrio::Value&) { ++changes; });
    // Only a timeout: the other wait options keep their defaults.
    const int waited = in.wait({.timeout = 200});
    in.unreg_event(handle);

    zentrio::Value last = mod.cycleloop(
        [&](zentrio::Cycletools& ct) -> zentrio::Value {
          out.set_value(in.get_bit());
          if (ct.last) return zentrio::Value();
          static int done = 0;
          if (++done >= cycles) return zentrio::Value(true);
          return zentrio::Value();
        },
        50);
    std::printf("ran %d cycles over %s, wait gave %d, input %s, output %s\n", cycles, mod.procimg().c_str(), waited,
                in.get_bit() ? "on" : "off", out.get_bit() ? "on" : "off");
    (void)last;
    mod.net_cleardefaultvalues();
    mod.disconnect();
  } catch (const zentrio::ConfigChanged& e) {
    std::fprintf(stderr, "the controller's configuration changed: %s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zentrio_net: %s\n", e.what());
    return 1;
  }
  return 0;
}
