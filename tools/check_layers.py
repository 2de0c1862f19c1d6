#!/usr/bin/python3
"""Checks that the application's folders are layers: no file includes a folder above its own.

From the bottom: zentrio (the IO library, nothing of the application), connection (no
widgets), widgets (shared by the windows of every area), the areas (connections, admin,
transfer, watch, simulator: each on its own, none includes another), app (start-up and the
main window).

    check_layers.py SOURCE_ROOT

Prints one line per include that breaks the rule and exits with 1 when there is any.
"""

import re
import sys
from pathlib import Path

LAYERS = {
    "zentrio": 0,
    "connection": 1,
    "widgets": 2,
    "connections": 3, "admin": 3, "transfer": 3, "watch": 3, "simulator": 3,
    "app": 4,
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')


def allowed(own, included):
    if own == included:
        return True
    if own == "zentrio" or included not in LAYERS:
        return included not in LAYERS  # the library includes nothing of the application
    return LAYERS[included] < LAYERS[own]


def main(argv):
    root = Path(argv[1] if len(argv) > 1 else ".")
    broken = 0
    for folder in LAYERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                match = INCLUDE.match(line)
                if match and match.group(1) in LAYERS and not allowed(folder, match.group(1)):
                    broken += 1
                    print("%s:%d: %s includes %s/, which is not below it" % (path.relative_to(root), number, folder,
                                                                            match.group(1)))
    if broken:
        return 1
    print("every folder includes only the layers below it")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
