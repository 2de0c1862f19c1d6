// Built against the installed Zentrio, once with pkg-config and once with find_package(Zentrio):
// reads the example Lumexa file over a fresh image and prints its devices.
#include "zentrio/zentrio.h"

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PROCIMG CONFIGRSC\n", argv[0]);
        return 2;
    }
    try {
        zentrio::Options options;
        options.procimg = argv[1];
        options.configrsc = argv[2];
        zentrio::Zentrio mod(options);
        std::printf("devices %zu, dio_I_1 %s\n", mod.device.all().size(), mod.io["dio_I_1"].get_bit() ? "on" : "off");
        mod.cleanup();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
