#!/usr/bin/python3
"""Finds buttons in the Qt Designer forms that show neither a text nor a tool tip.

A button with only an icon tells a new user nothing until its tool tip does; code may change
the tip later (to say why the button is disabled), but the form gives the one shown first.

    check_tooltips.py UI_DIR

Prints one line per silent button and exits with 1 when there is any. Standard library only.
"""

import sys
import xml.etree.ElementTree as ET
from pathlib import Path

BUTTON_CLASSES = ("QPushButton", "QToolButton", "QCommandLinkButton", "QRadioButton", "QCheckBox")


def prop_text(element, name):
    for prop in element.findall("property"):
        if prop.get("name") == name:
            string = prop.find("string")
            if string is not None and string.text and string.text.strip():
                return string.text
    return None


def has_label_for(root, name):
    """Whether a label in the form names `name` as its buddy (it then explains the control)."""
    for widget in root.iter("widget"):
        if widget.get("class") == "QLabel":
            for prop in widget.findall("property"):
                if prop.get("name") == "buddy":
                    buddy = prop.find("cstring")
                    if buddy is not None and buddy.text == name:
                        return True
    return False


def silent_buttons(path):
    """Names of the buttons of one form with neither text, tool tip, action nor label."""
    root = ET.parse(path).getroot()
    found = []
    for widget in root.iter("widget"):
        if widget.get("class") not in BUTTON_CLASSES:
            continue
        name = widget.get("name")
        if prop_text(widget, "text") or prop_text(widget, "toolTip"):
            continue
        if any(p.get("name") == "defaultAction" for p in widget.findall("property")):
            continue
        if has_label_for(root, name):
            continue
        found.append(name)
    return found


def main(argv):
    if len(argv) != 2:
        print("usage: check_tooltips.py UI_DIR", file=sys.stderr)
        return 2
    forms = sorted(Path(argv[1]).glob("*.ui"))
    silent = 0
    for path in forms:
        for name in silent_buttons(path):
            silent += 1
            print("%s: %s has neither a text nor a tool tip" % (path.name, name))
    if silent:
        return 1
    print("every button of %d form(s) has a text or a tool tip" % len(forms))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
