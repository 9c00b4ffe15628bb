#!/usr/bin/env python3
"""Plays every level of a table through pairfall-sim with a simple bot and reports how each ended.

The bot taps pairs of equal tiles, those with the most urgent bomb first; a pair that does not join costs a
mistaken tap and nothing else. When no pair joins it presses the shuffle item. It is a level designer's check that the levels can be
cleared in their time, and a long end-to-end run of the game.

usage: playthrough.py SIM [--tables DIR] [--levels N] [--seed N]
"""
import argparse
import json
import subprocess
import sys
import tempfile


class Sim:
    def __init__(self, cmd):
        self.p = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)

    def send(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()

    def state(self):
        self.send("state")
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise RuntimeError("the driver ended")
            if line.startswith("{"):
                return json.loads(line)
            if line.startswith("error:"):
                raise RuntimeError(line.strip())

    def close(self):
        self.send("quit")
        self.p.wait(timeout=30)


def shown(cells, h):
    return [(i // h, i % h, c["type"]) for i, c in enumerate(cells) if c["shown"]]


def candidate_pairs(cells, h):
    """Pairs of equal shown tiles, those with the most urgent bomb first, then in cell order."""
    tiles = shown(cells, h)
    pairs = []
    for i, (c1, r1, t1) in enumerate(tiles):
        for c2, r2, t2 in tiles[i + 1:]:
            if t1 == t2:
                bombs = [cells[c * h + r]["bomb"] for c, r in ((c1, r1), (c2, r2)) if cells[c * h + r]["bomb"] > 0]
                pairs.append((min(bombs) if bombs else 10**6, len(pairs), (c1, r1), (c2, r2)))
    pairs.sort()
    return [(a, b) for _, _, a, b in pairs]


# Screen points on the default 1080x1920 screen: the shuffle item (third button of the bottom panel) and
# the main button of the result popups.
SHUFFLE = (540 + 110, 1920 - 338 + 150)
POPUP_MAIN = (540, 1240)


def play_level(sim):
    """Plays the level on the board until a popup ends it; returns that popup, the state and the taps."""
    taps = 0
    while True:
        s = sim.state()
        if s["popups"]:
            return s["popups"][0], s, taps
        b = s["board"]
        removed = False
        before = sum(1 for c in b["cells"] if c["shown"])
        for (c1, r1), (c2, r2) in candidate_pairs(b["cells"], b["h"]):
            sim.send(f"tap {c1} {r1}")
            sim.send(f"tap {c2} {r2}")
            taps += 2
            s = sim.state()
            if s["lockClickBlock"]:  # the pair joined: let the removal and gravity run
                sim.send("advance 0.5")
                removed = True
                break
        if not removed:
            # Nothing joins: the shuffle item (or wait for the clock if it cannot be paid).
            sim.send(f"press {SHUFFLE[0]} {SHUFFLE[1]}")
            sim.send("advance 1")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("sim")
    ap.add_argument("--tables")
    ap.add_argument("--levels", type=int, default=0)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    data = tempfile.mkdtemp(prefix="pairfall-playthrough-")
    cmd = [a.sim, "--seed", str(a.seed), "--data", data]
    if a.tables:
        cmd += ["--tables", a.tables]
    sim = Sim(cmd)
    sim.send("launch")
    s = sim.state()
    count = a.levels or s["levels"]
    failures = 0
    sim.send("goto 0")
    sim.send("start-level")
    sim.send("advance 0.3")
    for i in range(count):
        ending, s, taps = play_level(sim)
        if ending == "Reviva":
            sim.send("advance 11")  # decline by letting the offer run out
            ending = "lost by " + ("time" if s["typeDead"] == 1 else "bomb")
        ok = ending == "Completed"
        failures += not ok
        print(f"level {i + 1:3d} {s['_W']}x{s['_H']}: {ending:12s} time left {s['time_text']}  taps {taps}"
              f"  gold {s['GOLD']}")
        sys.stdout.flush()
        if not ok:
            sim.send(f"goto {i + 1}")
        sim.send(f"press {POPUP_MAIN[0]} {POPUP_MAIN[1]}")  # next level, or play again
        sim.send("advance 1")
        if not ok:
            sim.send("start-level")
            sim.send("advance 0.3")
    sim.close()
    print(f"{count - failures} of {count} levels cleared")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
