#!/usr/bin/env python3
"""Checks that texts translated outside a class's own tr() are in the catalogues under the
context the code looks them up in.

lupdate files a text under the context it believes the call is in. A file-local helper
`QString tr(const char *text) { return QCoreApplication::translate("Ctx", text); }` looks its
texts up under "Ctx", whatever lupdate believed; and lupdate skips tr() calls in free
functions altogether. Either way the user would see English. This check finds both.

    check_catalogue.py SOURCE_ROOT CATALOGUE.ts...
"""
import pathlib
import re
import sys
import xml.etree.ElementTree as ET

FOLDERS = ["app", "connection", "widgets", "connections", "admin", "transfer", "watch", "simulator", "iodata"]
LITERALS = r'((?:"(?:[^"\\]|\\.)*"\s*)+)'
HELPER = re.compile(r'translate\(\s*"([^"]+)"\s*,\s*text\s*\)')
TR_CALL = re.compile(r'(?<![\w:.>])tr\(\s*' + LITERALS + r'\s*[,)]')
EXPLICIT = re.compile(r'translate\(\s*"([^"]+)"\s*,\s*' + LITERALS + r'\s*[,)]')
ESCAPES = {"n": "\n", "t": "\t", '"': '"', "\\": "\\", "'": "'", "r": "\r"}


def text_of(literals):
    parts = re.findall(r'"((?:[^"\\]|\\.)*)"', literals)
    return re.sub(r"\\(.)", lambda m: ESCAPES.get(m.group(1), m.group(0)), "".join(parts))


def catalogue(path):
    known = set()
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            known.add((name, message.findtext("source")))
    return known


def lookups(source):
    helper = HELPER.search(source)
    if helper:
        for m in TR_CALL.finditer(source):
            yield helper.group(1), text_of(m.group(1))
    for m in EXPLICIT.finditer(source):
        yield m.group(1), text_of(m.group(2))


def main():
    root = pathlib.Path(sys.argv[1])
    missing = 0
    for ts in sys.argv[2:]:
        known = catalogue(ts)
        for folder in FOLDERS:
            for path in sorted((root / folder).glob("*.cpp")):
                for context, text in lookups(path.read_text(encoding="utf-8")):
                    if (context, text) not in known:
                        missing += 1
                        print(f"{path.relative_to(root)}: not in {pathlib.Path(ts).name} under {context}: {text!r}")
    if missing:
        return 1
    print(f"Every text looked up outside a class's tr() is in {len(sys.argv) - 2} catalogue(s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
