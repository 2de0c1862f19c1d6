#!/usr/bin/python3
"""Checks that the application's folders are layers: no file includes a folder above its own.

From the bottom: zentrio (the IO library, nothing of the application), connection (no
widgets), widgets (shared by the windows of every area) beside fleet (many controllers at once,
no widgets) and iodata (a controller's IO descriptions and the value codec, no widgets), the
areas (connections, admin, transfer, watch, simulator, mqtt: each on its own, none
includes another), the work on many controllers above them (overview, cli), app (start-up and
the main window). The overview and the command line use the areas only through their parts
without widgets: the files of an area's pellicon_<area>_base library (listed in the area's
CMakeLists.txt), which they share with that area's windows. The build enforces the same with
one library per layer; this check says it in words, at the include that breaks it.

Includes are read in every form: "watch/X.h", <watch/X.h>, and paths relative to the including
file ("../watch/X.h"), which are resolved before they are judged.

    check_layers.py SOURCE_ROOT

Prints one line per include that breaks the rule and exits with 1 when there is any.
"""

import os
import re
import sys
from pathlib import Path

LAYERS = {
    "zentrio": 0,
    "connection": 1,
    "widgets": 2, "fleet": 2, "iodata": 2,
    "connections": 3, "admin": 3, "transfer": 3, "watch": 3, "simulator": 3, "mqtt": 3,
    "overview": 4, "cli": 4,
    "app": 5,
}
AREAS = 3
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
# The areas whose libraries without widgets the layer of many controllers uses; nothing else of
# the areas.
USES_BASE_OF = {"cli": ("admin", "transfer", "watch"), "overview": ("admin", "transfer")}


def base_files(root, area):
    """Names of the files in the area's pellicon_<area>_base library, from its CMakeLists.txt."""
    try:
        text = (root / area / "CMakeLists.txt").read_text(errors="replace")
    except OSError:
        return set()
    names = set()
    for block in re.findall(r"target_sources\(\s*pellicon_%s_base\b([^)]*)\)" % re.escape(area), text):
        names.update(word for word in block.split() if "." in word)
    return names


def allowed(own, included, root=None, included_file=None):
    if own == included:
        return True
    if own == "zentrio":
        return False  # the library includes nothing of the application
    if own in USES_BASE_OF and LAYERS[included] == AREAS:
        return (included in USES_BASE_OF[own] and root is not None and included_file is not None
                and included_file in base_files(root, included))
    return LAYERS[included] < LAYERS[own]


def included_path(root, path, name):
    """The parts of the path in the source tree that an include names, or None outside the layers."""
    if name.startswith("."):
        target = Path(os.path.normpath(path.parent / name))
        try:
            parts = target.relative_to(root).parts
        except ValueError:
            return None
    else:
        parts = Path(name).parts
    return parts if len(parts) > 1 and parts[0] in LAYERS else None


def broken_includes(root):
    root = Path(os.path.abspath(root))
    for folder in LAYERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                parts = included_path(root, path, match.group(1) or match.group(2))
                target = parts[0] if parts else None
                if target and not allowed(folder, target, root, "/".join(parts[1:])):
                    yield "%s:%d: %s includes %s/, which is not below it" % (path.relative_to(root), number,
                                                                            folder, target)


def main(argv):
    broken = list(broken_includes(argv[1] if len(argv) > 1 else "."))
    for line in broken:
        print(line)
    if broken:
        return 1
    print("every folder includes only the layers below it")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
