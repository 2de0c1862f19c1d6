#!/usr/bin/python3
"""Finds keyboard accelerators ("&x") claimed twice in one scope of a window, per catalogue.

A scope is what one Alt key press chooses among: the widgets and menu-bar titles of a window
(with the panels embedded in it), or the entries of one menu. Texts come from the Qt Designer
forms; each catalogue's translation of a text is checked in its place.

    check_accelerators.py UI_DIR TS_FILE...

Prints one line per clash and exits with 1 when there is any. Standard library only.
"""

import sys
import xml.etree.ElementTree as ET
from collections import defaultdict
from pathlib import Path

# Panels that a window embeds: their widgets share the window's scope.
EMBEDDED_IN = {"wid_debugcontrol": "win_pellicon"}

TEXT_PROPERTIES = ("text", "title")


def accelerator(text):
    """The lower-case accelerator letter of a text, or None ("&&" is a plain ampersand)."""
    i = 0
    while i < len(text) - 1:
        if text[i] == "&":
            if text[i + 1] != "&":
                return text[i + 1].lower()
            i += 1
        i += 1
    return None


def prop_text(element, name):
    for prop in element.findall("property"):
        if prop.get("name") == name:
            string = prop.find("string")
            if string is not None and string.text:
                return string.text
    return None


def scopes_of_form(path):
    """(form name, {scope name: [source texts]}) of one .ui file."""
    root = ET.parse(path).getroot()
    top = root.find("widget")
    form = top.get("name")
    window = EMBEDDED_IN.get(form, form)
    actions = {a.get("name"): prop_text(a, "text") for a in top.iter("action")}
    scopes = defaultdict(list)
    walk_direct(top, window, scopes, actions, window)
    return form, window, scopes


def walk_direct(widget, scope, scopes, actions, window, top=True):
    """Adds the texts of `widget` and everything in it to their scopes."""
    cls = widget.get("class")
    if cls == "QMenu":
        title = prop_text(widget, "title")
        if title:
            scopes[scope].append(title)
        menu_scope = window + "/" + widget.get("name")
        for added in widget.findall("addaction"):
            text = actions.get(added.get("name"))
            if text:
                scopes[menu_scope].append(text)
        for child in children_widgets(widget):
            walk_direct(child, menu_scope, scopes, actions, window, False)
        return
    if not top:
        for name in TEXT_PROPERTIES:
            text = prop_text(widget, name)
            if text:
                scopes[scope].append(text)
    for child in children_widgets(widget):
        walk_direct(child, scope, scopes, actions, window, False)


def children_widgets(widget):
    """Widgets directly inside `widget`, looking through layouts and layout items."""
    found = []
    stack = list(widget)
    while stack:
        element = stack.pop(0)
        if element.tag == "widget":
            found.append(element)
        elif element.tag in ("layout", "item"):
            stack[0:0] = list(element)
    return found


def catalogue(path):
    """{context: {source: translation}} of a .ts file; unfinished translations count as the source."""
    result = defaultdict(dict)
    for context in ET.parse(path).getroot().findall("context"):
        name = context.find("name").text
        for message in context.findall("message"):
            source = message.find("source").text or ""
            translation = message.find("translation")
            text = translation.text if translation is not None and translation.text else source
            result[name][source] = text
    return result


def main(argv):
    if len(argv) < 3:
        print("usage: check_accelerators.py UI_DIR TS_FILE...", file=sys.stderr)
        return 2
    ui_dir = Path(argv[1])
    forms = [scopes_of_form(path) for path in sorted(ui_dir.glob("*.ui"))]
    clashes = 0
    for ts in argv[2:]:
        texts = catalogue(ts)
        merged = defaultdict(list)  # scope -> texts as the catalogue shows them
        for form, _window, scopes in forms:
            for scope, sources in scopes.items():
                for source in sources:
                    merged[scope].append(texts.get(form, {}).get(source, source))
        for scope, entries in sorted(merged.items()):
            by_key = defaultdict(list)
            for shown in entries:
                key = accelerator(shown)
                if key:
                    by_key[key].append(shown)
            for key, shown in sorted(by_key.items()):
                if len(shown) > 1:
                    clashes += 1
                    print("%s: %s: Alt+%s is claimed by %s" % (Path(ts).name, scope, key.upper(),
                                                              ", ".join(repr(s) for s in shown)))
    if clashes:
        return 1
    print("no accelerator is claimed twice in %d catalogue(s)" % (len(argv) - 2))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
