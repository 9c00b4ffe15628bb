#!/usr/bin/env python3
"""Tunes the level table toward its targets by measuring it with pairfall-levels, row by row.

Each round plays every row with both players (and runs the exact search), then moves each row's knobs one
step: the picture kinds (more kinds, fewer pairs a kind, more dead boards), the bomb counters when the kinds
are at their bound, and the clock, set from the casual player's 90th percentile of seconds taken with items
times a slack that depends on the row's role. Names, sizes, gravity programs and marks stay as they are.
The shipped table is what counts: measure it afterwards with scripts/levels.sh, not by this script's intent.

usage: tune.py LEVELS_TOOL LEVEL.csv ITEMS.csv OUT.csv [--rounds N] [--deals N] [--threads N]
"""
import argparse
import json
import math
import os
import subprocess
import sys
import tempfile

PICTURES = 36  # pictures a set holds
MIN_PAIRS_PER_KIND = 1.5


def ordinary_line(level):
    return 1.0 - 0.15 * min(1.0, max(0.0, (level - 10) / 110.0))


def hard_line(level):
    return 0.80 - 0.30 * min(1.0, max(0.0, (level - 20) / 100.0))


def clock_seconds(m, s):
    """Seconds the game's clock lasts for m:ss (a minute's zero second is never shown)."""
    ticks = 0
    while ticks < 1000000:
        s -= 1
        ticks += 1
        if s <= 0:
            m -= 1
            s = 59
        if m < 0:
            break
    return ticks


CLOCKS = sorted((clock_seconds(m, s), m, s) for m in range(0, 10) for s in range(0, 60) if (m, s) != (0, 0))


def clock_for(seconds):
    """The shortest m:ss whose clock lasts at least `seconds`."""
    for secs, m, s in CLOCKS:
        if secs >= seconds:
            return m, s
    return 9, 59


class Row:
    def __init__(self, number, line):
        self.number = number
        self.fields = line.rstrip("\r").split(",")
        while len(self.fields) < 11:
            self.fields.append("")

    name = property(lambda self: self.fields[0])
    note = property(lambda self: self.fields[10].strip())
    w = property(lambda self: int(self.fields[1]))
    h = property(lambda self: int(self.fields[2]))
    bombs = property(lambda self: int(self.fields[4]))
    gold = property(lambda self: int(self.fields[6]))

    @property
    def pairs(self):
        return self.w * self.h // 2

    @property
    def max_img(self):
        return int(self.fields[7])

    @max_img.setter
    def max_img(self, v):
        self.fields[7] = str(v)

    @property
    def counters(self):
        return [int(x) for x in self.fields[5].split("-")]

    @counters.setter
    def counters(self, v):
        self.fields[5] = "-".join(str(x) for x in v)

    def kinds(self, max_img=None):
        m = self.max_img if max_img is None else max_img
        return min(self.pairs - self.gold, m + 1) + (1 if self.gold > 0 else 0)

    def max_img_bounds(self):
        lo = 2
        hi = lo
        for m in range(lo, PICTURES):
            if self.pairs / self.kinds(m) >= MIN_PAIRS_PER_KIND:
                hi = m
        return lo, hi

    def set_clock(self, seconds):
        m, s = clock_for(seconds)
        self.fields[9] = "%d:%02d" % (m, s)

    def text(self):
        return ",".join(self.fields)


def slack(row, first):
    """How far over the casual player's 90th percentile the clock sits."""
    if row.number <= 7:
        return 2.0
    if row.number <= 10:
        return 1.03  # the first rows a casual player can lose, by a little
    if row.note == "clock":
        return 1.10
    if row.note == "breather":
        return 1.5
    if first:
        return 1.45
    if row.note == "hard":
        return 1.35
    return 1.3


def target(row, first):
    if row.note == "hard":
        return hard_line(row.number), 0.06
    if row.note == "breather":
        return 1.0, 0.03
    if first:
        return max(ordinary_line(row.number), 0.96), 0.04
    return ordinary_line(row.number) + (0.01 if row.number <= 100 else -0.01), 0.05


def measure(tool, level_csv, items_csv, deals, threads, seed):
    with tempfile.TemporaryDirectory() as tmp:
        play = os.path.join(tmp, "play.jsonl")
        solve = os.path.join(tmp, "solve.jsonl")
        subprocess.run([tool, "play", level_csv, items_csv, "--deals", str(deals), "--threads", str(threads),
                        "--seed", str(seed), "--json", play], check=True, stderr=subprocess.DEVNULL)
        subprocess.run([tool, "solve", level_csv, items_csv, "--deals", str(max(8, deals // 3)), "--threads",
                        str(threads), "--nodes", "300000", "--json", solve], check=True, stderr=subprocess.DEVNULL)
        res = {}
        for path in (play, solve):
            for line in open(path):
                j = json.loads(line)
                key = j["kind"] if j["kind"] == "solve" else j["player"]
                res.setdefault(j["level"], {})[key] = j
        return res


def firsts_of(tool, level_csv, items_csv):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "f.csv")
        subprocess.run([tool, "solve", level_csv, items_csv, "--deals", "1", "--nodes", "1", "--csv", out],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        import csv
        return {int(r["level"]): r["firsts"] for r in csv.DictReader(open(out))}


def step(row, m, first, log):
    good, casual, solve = m["good"], m["casual"], m.get("solve")
    lo, hi = row.max_img_bounds()
    want, tol = target(row, first)
    w = good["win"]
    harder = w > want + tol
    easier = w < want - tol
    # Floors the casual player and the exact search hold every row to.
    # Time losses are the clock's to answer (set below), not the board's.
    def board_win(losses):
        return 1 - sum(v for k, v in losses.items() if k != "time") / casual["deals"]
    floor_items = 0.62 if row.note == "hard" else 0.87
    if (board_win(casual["losses_items"]) < floor_items or board_win(casual["losses"]) < 0.34 or
            (solve and (solve["share"] < 0.96 or solve.get("dead_early", 0) > 0))):
        harder, easier = False, True
    old = (row.max_img, row.fields[5])
    if harder:
        jump = 2 if w - want > 0.15 else 1
        if row.max_img < hi:
            row.max_img = min(hi, row.max_img + jump)
        elif row.bombs > 0:
            row.counters = [max(4, c - 1) if k < row.bombs else c for k, c in enumerate(row.counters)]
    elif easier:
        jump = 2 if want - w > 0.15 else 1
        if row.bombs > 0 and casual["losses"].get("bomb", 0) > casual["losses"].get("dead", 0):
            row.counters = [min(row.pairs - 1, c + 1) if k < row.bombs else c for k, c in enumerate(row.counters)]
        elif row.max_img > lo:
            row.max_img = max(lo, row.max_img - jump)
    if row.max_img > hi:
        row.max_img = hi
    p90 = casual["free_s_p90"]
    if p90 > 0:
        row.set_clock(math.ceil(p90 * slack(row, first)))
    if old != (row.max_img, row.fields[5]):
        log.write("  %3d %-20s good %.2f (want %.2f) casual %.2f/%.2f -> pictures %d counters %s clock %s\n" % (
            row.number, row.name, w, want, casual["win"], casual["win_items"], row.max_img, row.fields[5],
            row.fields[9]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("tool")
    ap.add_argument("levels")
    ap.add_argument("items")
    ap.add_argument("out")
    ap.add_argument("--rounds", type=int, default=6)
    ap.add_argument("--deals", type=int, default=40)
    ap.add_argument("--threads", type=int, default=6)
    a = ap.parse_args()
    lines = open(a.levels).read().split("\n")
    head = [l for l in lines[:3]]
    header_at = next(i for i, l in enumerate(lines) if l.startswith("Name,"))
    head = lines[:header_at + 1]
    rows = [Row(i + 1, l) for i, l in enumerate(lines[header_at + 1:]) if l.strip()]
    # The row that brings the shuffle item (and the end of the game's own reshuffles) is otherwise easy.
    for r in rows:
        if r.number == 18 and r.note == "hard":
            r.fields[10] = ""

    def write(path):
        with open(path, "w") as f:
            f.write("\n".join(head + [r.text() for r in rows]))

    for rnd in range(a.rounds):
        write(a.out)
        firsts = firsts_of(a.tool, a.out, a.items)
        res = measure(a.tool, a.out, a.items, a.deals, a.threads, 1 + 1000 * rnd)
        sys.stderr.write("round %d\n" % (rnd + 1))
        for r in rows:
            step(r, res[r.number], bool(firsts.get(r.number)), sys.stderr)
        sys.stderr.flush()
    write(a.out)


if __name__ == "__main__":
    main()
