#!/usr/bin/env python3
"""pairfall-levels deals what pairfall-sim deals for a seed, and the removals its search finds clear the board
in the real game.

Each case is a level of tests/levels/deals and a seed. The driver starts on a fresh data folder (launch, goto,
start-level), as the tool's deal assumes; its board, with the level-start check's reshuffles, must equal the
tool's. Where the tool's search clears the deal, the driver then taps that line pair by pair (waiting out each
removal and its gravity step) and must end on the completed popup: the tool's bombs, gravity program and
clock are the game's.

usage: deal_check.py LEVELS_TOOL SIM TABLES_DIR DATA_DIR
"""
import json
import shutil
import subprocess
import sys

# (level number, seed): gravity both ways with bombs and gold; still and downward entries; a dead deal the
# level-start check reshuffles (seeds 133 and 183 of the crowded level).
CASES = [(1, 3), (2, 1), (2, 2), (3, 1), (3, 5), (4, 133), (4, 183)]


def sim_states(sim, data, seed, tables, script):
    shutil.rmtree(data, ignore_errors=True)
    shutil.rmtree(data + ".keys", ignore_errors=True)
    out = subprocess.run([sim, "--seed", str(seed), "--data", data, "--tables", tables], input=script,
                         capture_output=True, text=True, check=True, timeout=120).stdout
    if "error:" in out:
        sys.exit(f"the driver reported an error:\n{out}")
    return [json.loads(line) for line in out.splitlines() if line.startswith("{")]


def main(tool, sim, tables, data):
    failures = []
    for level, seed in CASES:
        deal = json.loads(subprocess.run([tool, "deal", f"{tables}/LEVEL.csv", f"{tables}/ITEMS.csv", str(level),
                                          str(seed)], capture_output=True, text=True, check=True).stdout)
        script = f"launch\ngoto {level - 1}\nstart-level\nadvance 0.5\nstate\n"
        for a_c, a_r, b_c, b_r in deal["line"]:
            script += f"tap {a_c} {a_r}\ntap {b_c} {b_r}\nadvance 0.6\n"
        script += "advance 1\nstate\nquit\n"
        states = sim_states(sim, data, seed, tables, script)
        dealt = [{"type": c["type"], "bomb": c["bomb"]} for c in states[0]["board"]["cells"]]
        name = f"level {level} seed {seed}"
        if dealt != deal["cells"]:
            failures.append(f"{name}: the driver dealt another board")
            continue
        if deal["solve"] == "clearable":
            if "Completed" not in states[-1]["popups"]:
                failures.append(f"{name}: the search's line did not clear the board in the game: "
                                f"popups {states[-1]['popups']}, time {states[-1]['time_text']}")
                continue
        print(f"{name}: same deal ({deal['start_shuffles']} level-start reshuffles), search {deal['solve']}"
              + (f", {len(deal['line'])} removals cleared it in the game" if deal["solve"] == "clearable" else ""))
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main(*sys.argv[1:5])
