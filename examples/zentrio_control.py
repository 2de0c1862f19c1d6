#!/usr/bin/python3
"""A small control program: mirrors the first digital input of the module "dio"
to its first output, shows the state on LED A1 and counts cycles.

    PYTHONPATH=build/python examples/zentrio_control.py PROCIMG CONFIGRSC [CYCLES]

PROCIMG is the process image (the driver's device on a controller, a 4096-byte
file for simulation), CONFIGRSC the Lumexa file, for example
examples/lumexa/modules.rsc. The same program as examples/zentrio_control.cpp.
"""
import sys
import time

import zentrio


def main(argv):
    if len(argv) < 3:
        print("usage: %s PROCIMG CONFIGRSC [CYCLES]" % argv[0], file=sys.stderr)
        return 2
    cycles = int(argv[3]) if len(argv) > 3 else 1
    try:
        with zentrio.Zentrio(procimg=argv[1], configrsc=argv[2]) as mod:
            for dev in mod.device:
                print("device %-12s position %3d offset %4d length %3d ios %d"
                      % (dev.name, dev.position, dev.offset, dev.length, len(dev)))

            # Held references are the fast way to reach IOs in a cycle.
            inp = mod.io.dio_I_1
            out = mod.io.dio_O_1
            talwin = mod.talwin if isinstance(mod.talwin, zentrio.Talwin) else None

            for cycle in range(cycles):
                if not mod.readprocimg():
                    print("could not read the process image", file=sys.stderr)
                on = inp.value
                out.value = on
                if talwin is not None:
                    talwin.A1 = zentrio.GREEN if on else zentrio.OFF
                if not mod.writeprocimg():
                    print("could not write the process image", file=sys.stderr)
                if cycle + 1 < cycles:
                    time.sleep(0.05)
            print("input dio_I_1 %s, output dio_O_1 %s, io errors %d"
                  % ("on" if inp.value else "off", "on" if out.value else "off", mod.ioerrors))
    except (RuntimeError, ValueError, LookupError, zentrio.ZentrioError) as e:
        print("error: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
