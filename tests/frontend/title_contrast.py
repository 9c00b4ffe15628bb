"""Checks the contrast of the titles on a screenshot: for every title the game's state lists (views, titles:
box and colour), the pixels of its glyphs are found by their colour and the pixels right around them (two to
four pixels off a glyph: what the eye sets the letters against) are measured against that colour with the
WCAG contrast ratio. Nine in ten of those pixels must reach the ratio asked (3:1 for large text).
usage: title_contrast.py SHOT.png STATE.json [--min 3] [--name WHAT]; exits non-zero with the reasons."""
import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop_png  # noqa: E402


def luminance(rgb):
    def channel(v):
        v /= 255.0
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(v) for v in rgb[:3])
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def ratio(a, b):
    hi, lo = max(a, b), min(a, b)
    return (hi + 0.05) / (lo + 0.05)


def measure(image, box, colour):
    """The tenth-percentile contrast of the glyphs' surroundings against the title's colour, and how many
    glyph pixels were found; None when there are too few to judge."""
    left, top, width, height = box
    x0, y0 = max(0, int(left)), max(0, int(top))
    x1, y1 = min(image.width, int(left + width + 1)), min(image.height, int(top + height + 1))
    glyph = set()
    for y in range(y0, y1):
        row = image.rows[y]
        for x in range(x0, x1):
            i = x * 4
            if abs(row[i] - colour[0]) + abs(row[i + 1] - colour[1]) + abs(row[i + 2] - colour[2]) <= 36:
                glyph.add((x, y))
    if len(glyph) < 40:
        return None, len(glyph)
    near = set()
    for (x, y) in glyph:
        for dy in range(-1, 2):
            for dx in range(-1, 2):
                near.add((x + dx, y + dy))
    ring = set()
    for (x, y) in glyph:
        for dy in range(-4, 5):
            for dx in range(-4, 5):
                p = (x + dx, y + dy)
                if p not in near and x0 <= p[0] < x1 and y0 <= p[1] < y1:
                    ring.add(p)
    text_l = luminance(colour)
    ratios = sorted(ratio(text_l, luminance(image.pixel(x, y))) for (x, y) in ring)
    if not ratios:
        return None, len(glyph)
    return ratios[len(ratios) // 10], len(glyph)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("png")
    p.add_argument("state")
    p.add_argument("--min", type=float, default=3.0)
    p.add_argument("--name", default="")
    args = p.parse_args()
    image = desktop_png.read(args.png)
    with open(args.state, encoding="utf-8") as f:
        state = json.load(f)
    faults, seen = [], 0
    for screen, view in (state.get("views") or {}).items():
        for path, title in (view.get("titles") or {}).items():
            seen += 1
            what = "%s %s %s %r" % (args.name, screen, path, view.get("texts", {}).get(path, ""))
            contrast, found = measure(image, title["box"], title["colour"])
            if contrast is None:
                faults.append("%s: its glyphs are not on the picture (%d pixels of its colour)" % (what, found))
            elif contrast < args.min:
                faults.append("%s: contrast %.2f:1, %.1f:1 needed" % (what, contrast, args.min))
            else:
                print("ok   %s: contrast %.2f:1" % (what, contrast))
    if seen == 0:
        faults.append("%s: the state lists no titles" % args.name)
    for f in faults:
        print("FAIL " + f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
