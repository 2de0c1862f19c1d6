#!/usr/bin/python3
"""Draws Pellicon's icons and writes them as multi-size .ico files under ui/ico/.

Every icon is drawn here as a flat SVG on a 48 x 48 grid and rendered at 16, 24, 32 and 48
pixels with ImageMagick's `convert`; the four frames go into one .ico file. The program's mark
also goes to packaging/icons/ for the desktop's icon theme, as SVG and as PNG from 16 to 256 px. The .ico files are
committed, so building Pellicon needs neither this script nor ImageMagick. Run it after changing
a drawing and commit the changed files:

    /usr/bin/python3 tools/make_icons.py [--keep-svg DIR] [--preview FILE.png]

All artwork is our own and ships under Pellicon's licence (see tools/make_oss_licenses.py).
"""

import argparse
import math
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "ui", "ico")
SIZES = (16, 24, 32, 48)

# One palette for every icon.
INK = "#263238"
SLATE = "#455a64"
STEEL = "#90a4ae"
PAPER = "#ffffff"
PAPER_EDGE = "#78909c"
PAPER_FOLD = "#dfe5ea"
LINE = "#a7b3bd"
BLUE = "#2b6cb0"
BLUE_DARK = "#1d4f8c"
BLUE_LIGHT = "#d3e6fa"
GREEN = "#2f9e44"
TEAL = "#138a8a"
RED = "#d23a3a"
AMBER = "#f0a30a"
FOLDER = "#f1b940"
FOLDER_BACK = "#cf8f16"


# ---- drawing helpers: each returns SVG elements as text

def rect(x, y, w, h, fill, rx=0, extra=""):
    return '<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s" stroke="none" %s/>' % (
        x, y, w, h, rx, fill, extra)


def circle(cx, cy, r, fill, stroke="none", width=0):
    return '<circle cx="%g" cy="%g" r="%g" fill="%s" stroke="%s" stroke-width="%g"/>' % (
        cx, cy, r, fill, stroke, width)


def polygon(points, fill):
    return '<polygon points="%s" fill="%s" stroke="none"/>' % (
        " ".join("%.2f,%.2f" % p for p in points), fill)


def polyline(points, stroke, width, cap="round"):
    return ('<polyline points="%s" fill="none" stroke="%s" stroke-width="%g" '
            'stroke-linecap="%s" stroke-linejoin="round"/>') % (
        " ".join("%.2f,%.2f" % p for p in points), stroke, width, cap)


def path(d, fill, stroke="none", width=0):
    return '<path d="%s" fill="%s" stroke="%s" stroke-width="%g" stroke-linejoin="round"/>' % (
        d, fill, stroke, width)


def rotate(points, degrees, cx=24.0, cy=24.0):
    a = math.radians(degrees)
    c, s = math.cos(a), math.sin(a)
    return [(cx + (x - cx) * c - (y - cy) * s, cy + (x - cx) * s + (y - cy) * c) for x, y in points]


def arc_arrow(cx, cy, r, start, sweep, colour, width, head):
    """A circular arrow: an arc from `start` over `sweep` degrees (positive: clockwise on screen,
    0 = 3 o'clock) ending in a solid head that points along the arc. The arc is a polyline, so
    no renderer has to know SVG arcs."""
    steps = max(8, int(abs(sweep) / 5))
    pts = []
    for i in range(steps + 1):
        a = math.radians(start + sweep * i / steps)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    a = math.radians(start + sweep)
    d = 1 if sweep > 0 else -1
    tx, ty = -math.sin(a) * d, math.cos(a) * d      # direction of travel at the end
    nx, ny = math.cos(a), math.sin(a)                # outward normal
    ex, ey = pts[-1]
    bx, by = ex - tx * head * 0.15, ey - ty * head * 0.15
    head_pts = [(ex + tx * head, ey + ty * head),
                (bx + nx * head * 0.8, by + ny * head * 0.8),
                (bx - nx * head * 0.8, by - ny * head * 0.8)]
    return polyline(pts, colour, width, cap="butt") + polygon(head_pts, colour)


def page(lines=None):
    """A sheet of paper with a folded corner and optional text lines [(x, y, w, colour)]."""
    out = path("M10 4 H29 L39 14 V44 H10 Z", PAPER, PAPER_EDGE, 2)
    out += path("M29 4 V14 H39", PAPER_FOLD, PAPER_EDGE, 2)
    for x, y, w, colour in lines or []:
        out += rect(x, y, w, 3, colour, 1.5)
    return out


def arrow(degrees):
    """A solid arrow pointing up, turned by `degrees`."""
    shape = [(24, 4), (43, 23), (31.5, 23), (31.5, 44), (16.5, 44), (16.5, 23), (5, 23)]
    return polygon(rotate(shape, degrees), BLUE)


def cross(degrees, colour):
    arm = 6.0
    shape = [(24 - arm, 6), (24 + arm, 6), (24 + arm, 24 - arm), (42, 24 - arm), (42, 24 + arm),
             (24 + arm, 24 + arm), (24 + arm, 42), (24 - arm, 42), (24 - arm, 24 + arm), (6, 24 + arm),
             (6, 24 - arm), (24 - arm, 24 - arm)]
    return polygon(rotate(shape, degrees), colour)


def folder_back():
    return path("M4 11 Q4 8 7 8 H17 L21 12 H41 Q44 12 44 15 V37 Q44 40 41 40 H7 Q4 40 4 37 Z", FOLDER_BACK)


def magnifier(cx, cy, r, lens_width, handle_width):
    hx, hy = cx + r * 0.72, cy + r * 0.72
    return (polyline([(hx, hy), (cx + r * 1.75, cy + r * 1.75)], INK, handle_width)
            + circle(cx, cy, r, BLUE_LIGHT, BLUE, lens_width))


# ---- the icons: resource prefix, file name, drawing

def brisbel():
    # The program's mark: a controller module on its rail, with terminals, a run LED and the
    # square wave of a digital signal.
    out = rect(3, 3, 42, 42, BLUE_DARK, 9)
    out += rect(6, 21, 36, 6, "#3f6fa8")                       # the rail behind the module
    out += rect(11, 7, 26, 34, "#f4f7fb", 4)                   # the module
    for x in (15, 22, 29):
        out += rect(x, 10, 4, 4, SLATE, 1)                     # upper terminals
        out += rect(x, 34, 4, 4, SLATE, 1)                     # lower terminals
    out += polyline([(15, 28), (19, 28), (19, 20), (26, 20), (26, 28), (33, 28)], GREEN, 3.2)
    out += circle(33, 20, 2.6, AMBER)                          # run LED
    return out


def cpu():
    out = ""
    for p in (17, 24, 31):
        out += rect(p - 1.75, 5, 3.5, 8, STEEL, 1)
        out += rect(p - 1.75, 35, 3.5, 8, STEEL, 1)
        out += rect(5, p - 1.75, 8, 3.5, STEEL, 1)
        out += rect(35, p - 1.75, 8, 3.5, STEEL, 1)
    out += rect(11, 11, 26, 26, INK, 3)
    out += rect(17, 17, 14, 14, BLUE, 2)
    out += circle(15, 15, 1.6, STEEL)
    return out


def folder():
    return folder_back() + rect(4, 16, 40, 24, FOLDER, 3)


def folder_open():
    out = folder_back()
    out += rect(9, 15, 28, 20, PAPER)
    out += path("M9 20 H45 Q47 20 46.4 22 L41.5 38 Q41 40 38.5 40 H6.5 Q3.6 40 4.2 37.5 Z", FOLDER)
    return out


def file_else():
    return page([(15, 19, 19, LINE), (15, 25, 19, LINE), (15, 31, 19, LINE), (15, 37, 12, LINE)])


def file_python():
    # A script: indented code lines in the two colours the Python world is known for.
    return page([(15, 18, 11, BLUE), (19, 24, 15, AMBER), (19, 30, 11, AMBER), (15, 36, 16, BLUE)])


def autostart():
    out = page([(15, 18, 19, LINE), (15, 24, 12, LINE)])
    out += circle(33, 34, 11, GREEN, PAPER, 2)
    out += polygon([(30, 28.5), (39, 34), (30, 39.5)], PAPER)
    return out


def system_run():
    return circle(24, 24, 20, GREEN) + polygon([(19, 13.5), (36, 24), (19, 34.5)], PAPER)


def process_stop():
    return circle(24, 24, 20, RED) + rect(15.5, 15.5, 17, 17, PAPER, 2)


def view_refresh():
    return circle(24, 24, 20, BLUE) + arc_arrow(24, 24, 10, 65, 245, PAPER, 4.5, 7)


def applications_utilities():
    # A console with a prompt and log lines.
    out = rect(3, 7, 42, 34, INK, 4)
    out += rect(3, 7, 42, 7, SLATE, 4) + rect(3, 11, 42, 3, SLATE)
    out += polyline([(9, 20), (14, 24), (9, 28)], "#7bd88f", 3)
    out += rect(17, 27, 9, 3, "#7bd88f", 1)
    out += rect(9, 33, 28, 3, STEEL, 1.5)
    return out


def edit_find():
    return magnifier(20, 20, 12, 4.5, 6.5)


def system_search():
    out = rect(3, 5, 34, 25, SLATE, 3) + rect(6, 8, 28, 19, BLUE_LIGHT, 1)
    out += rect(16, 30, 8, 5, SLATE) + rect(11, 34, 18, 3, SLATE, 1.5)
    out += magnifier(31, 30, 7.5, 3.5, 5.5)
    return out


def refresh():
    return (arc_arrow(24, 24, 14, 205, 115, BLUE, 5, 9)
            + arc_arrow(24, 24, 14, 25, 115, BLUE, 5, 9))


def reload_():
    return arc_arrow(22, 25, 14, 65, 245, TEAL, 5.5, 10)


def trash():
    out = rect(18, 5, 12, 5, SLATE, 2)
    out += rect(7, 9, 34, 5, SLATE, 2)
    out += path("M10 16 H38 L35.5 43 Q35.3 45 33 45 H15 Q12.7 45 12.5 43 Z", STEEL)
    for x in (17, 22.5, 28):
        out += rect(x, 20, 3, 20, SLATE, 1.5)
    return out


ICONS = [
    ("main", "brisbel", brisbel),
    ("main", "cpu", cpu),
    ("main", "folder", folder),
    ("file", "autostart", autostart),
    ("file", "file-else", file_else),
    ("file", "file-python", file_python),
    ("action", "system-run", system_run),
    ("action", "process-stop", process_stop),
    ("action", "view-refresh", view_refresh),
    ("action", "applications-utilities", applications_utilities),
    ("action", "edit-find", edit_find),
    ("action", "arrow-up", lambda: arrow(0)),
    ("action", "arrow-right", lambda: arrow(90)),
    ("action", "arrow-down", lambda: arrow(180)),
    ("action", "arrow-left", lambda: arrow(270)),
    ("action", "edit-add", lambda: cross(0, GREEN)),
    ("action", "edit-delete-6", lambda: cross(45, RED)),
    ("action", "folder-open", folder_open),
    ("action", "edit-delete", trash),
    ("action", "refresh", refresh),
    ("action", "reload", reload_),
    ("action", "system-search", system_search),
]


def svg(body, size):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 48 48">%s</svg>\n'
            % (size, size, body))


def run(cmd):
    subprocess.run(cmd, check=True)


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--keep-svg", metavar="DIR", help="also write the 48 px SVG drawings to DIR")
    p.add_argument("--preview", metavar="PNG", help="write a contact sheet of every icon at every size")
    args = p.parse_args(argv)
    if not shutil.which("convert"):
        sys.exit("ImageMagick's convert is needed to render the icons")

    # Pin the metadata ImageMagick would otherwise vary, so that runs give identical files.
    png_opts = ["-background", "none", "-strip", "-define", "png:exclude-chunks=date,time"]
    with tempfile.TemporaryDirectory(prefix="pellicon-icons-") as tmp:
        sheet_rows = []
        for prefix, name, draw in ICONS:
            body = draw()
            frames = []
            for size in SIZES:
                src = os.path.join(tmp, "%s-%d.svg" % (name, size))
                with open(src, "w", encoding="utf-8") as f:
                    f.write(svg(body, size))
                png = os.path.join(tmp, "%s-%d.png" % (name, size))
                run(["convert"] + png_opts + [src, "-depth", "8", "PNG32:" + png])
                frames.append(png)
            target_dir = os.path.join(OUT, prefix)
            os.makedirs(target_dir, exist_ok=True)
            run(["convert"] + frames + ["-strip", os.path.join(target_dir, name + ".ico")])
            if args.keep_svg:
                os.makedirs(args.keep_svg, exist_ok=True)
                with open(os.path.join(args.keep_svg, name + ".svg"), "w", encoding="utf-8") as f:
                    f.write(svg(body, 48))
            row = os.path.join(tmp, "row-%s.png" % name)
            run(["convert", "-background", "white"] + frames + ["-gravity", "center", "+append", row])
            sheet_rows.append(row)
        if args.preview:
            run(["convert", "-background", "white"] + sheet_rows + ["-append", "-scale", "200%",
                                                                   args.preview])
        write_desktop_icons(png_opts, tmp)
    print("wrote %d icons under %s and the desktop icon under %s" % (len(ICONS), os.path.relpath(OUT, ROOT),
                                                                      os.path.relpath(DESKTOP_OUT, ROOT)))
    return 0


# The program's mark for the desktop's icon theme (hicolor): PNG at the usual sizes and the SVG.
DESKTOP_OUT = os.path.join(ROOT, "packaging", "icons")
DESKTOP_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def write_desktop_icons(png_opts, tmp):
    body = brisbel()
    os.makedirs(DESKTOP_OUT, exist_ok=True)
    with open(os.path.join(DESKTOP_OUT, "pellicon.svg"), "w", encoding="utf-8") as f:
        f.write(svg(body, 48))
    for size in DESKTOP_SIZES:
        src = os.path.join(tmp, "desktop-%d.svg" % size)
        with open(src, "w", encoding="utf-8") as f:
            f.write(svg(body, size))
        run(["convert"] + png_opts + [src, "-depth", "8", "PNG32:" + os.path.join(DESKTOP_OUT, "pellicon-%d.png" % size)])


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
