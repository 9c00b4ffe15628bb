"""Checks a desktop screenshot: the expected size, a board band full of distinct tile colours, and a
top panel with something on it. Exits non-zero with the reasons when a check fails."""
import argparse
import collections
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop_png  # noqa: E402


def colours(image, y0, y1, step=2):
    """Counts of colours quantised to 4 bits a channel, over every step-th pixel of rows y0..y1."""
    counts = collections.Counter()
    for y in range(y0, y1, step):
        row = image.rows[y]
        for x in range(0, image.width, step):
            i = x * 4
            counts[(row[i] >> 4, row[i + 1] >> 4, row[i + 2] >> 4)] += 1
    return counts


def main():
    p = argparse.ArgumentParser()
    p.add_argument("png")
    p.add_argument("--size", required=True, help="WIDTHxHEIGHT")
    p.add_argument("--min-board-colours", type=int, default=12)
    args = p.parse_args()
    w, h = (int(v) for v in args.size.split("x"))
    image = desktop_png.read(args.png)
    faults = []
    if (image.width, image.height) != (w, h):
        faults.append("size %dx%d, expected %dx%d" % (image.width, image.height, w, h))
    else:
        whole = colours(image, 0, h, 4)
        total = sum(whole.values())
        top_share = whole.most_common(1)[0][1] / total
        if top_share > 0.6:
            faults.append("one colour covers %.0f%% of the picture" % (100 * top_share))
        # The board: the middle band. A colour counts when it covers a real area, not a few edge pixels.
        board = colours(image, int(h * 0.3), int(h * 0.65))
        board_total = sum(board.values())
        distinct = [c for c, n in board.items() if n >= board_total * 0.002]
        if len(distinct) < args.min_board_colours:
            faults.append("the board band shows %d distinct colours, expected %d or more"
                          % (len(distinct), args.min_board_colours))
        # The top panel: in the top 15%, what is not the backdrop (seen in the outer columns, which the
        # panel leaves free) must cover a good part of the band and carry detail: text and icons.
        band = int(h * 0.15)
        backdrop = set()
        strip = max(1, w // 100)
        for y in range(0, band, 2):
            for x in list(range(0, strip)) + list(range(w - strip, w)):
                px = image.pixel(x, y)
                # One quantisation step either way: the backdrop is a gradient.
                for dr in (-1, 0, 1):
                    for dg in (-1, 0, 1):
                        for db in (-1, 0, 1):
                            backdrop.add(((px[0] >> 4) + dr, (px[1] >> 4) + dg, (px[2] >> 4) + db))
        panel = collections.Counter()
        seen = 0
        for y in range(0, band, 2):
            for x in range(w // 10, w - w // 10, 2):
                px = image.pixel(x, y)
                c = (px[0] >> 4, px[1] >> 4, px[2] >> 4)
                seen += 1
                if c not in backdrop:
                    panel[c] += 1
        covered = sum(panel.values()) / seen
        detail = [c for c, n in panel.items() if n >= seen * 0.005]
        if covered < 0.25:
            faults.append("the top band is %.0f%% panel: no panel" % (100 * covered))
        elif len(detail) < 3:
            faults.append("the top panel shows %d colours: nothing on it" % len(detail))
    for f in faults:
        print("%s: %s" % (args.png, f))
    if not faults:
        print("%s: ok" % args.png)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
