#!/usr/bin/env python3
"""A board left by quit comes back exactly after a new launch and start-level.

usage: resume_check.py SIM SOURCE_DIR DATA_DIR
"""
import json
import shutil
import subprocess
import sys


def states(sim, data, seed, script, tables):
    out = subprocess.run([sim, "--seed", str(seed), "--data", data, "--tables", tables], input=script,
                         capture_output=True, text=True, check=True).stdout
    return [json.loads(line) for line in out.splitlines() if line.startswith("{")]


def board(state):
    # Screen positions and display states are not part of the saved board.
    b = state["board"]
    return b["w"], b["h"], [(c["type"], c["shown"], c["bomb"]) for c in b["cells"]]


def main(sim, src, data):
    shutil.rmtree(data, ignore_errors=True)
    shutil.rmtree(data + ".keys", ignore_errors=True)
    tables = src + "/tests/sim/tables"
    with open(src + "/tests/sim/resume.sim") as f:
        first = states(sim, data, 7, f.read(), tables)
    second = states(sim, data, 99, "launch\nstart-level\nstate\n", tables)
    if len(first) != 1 or len(second) != 1:
        sys.exit(f"expected one state line from each run, got {len(first)} and {len(second)}")
    before, after = board(first[0]), board(second[0])
    if not any(not shown for _, shown, _ in before[2]):
        sys.exit("the script removed nothing")
    if before != after:
        sys.exit(f"the board did not survive the relaunch\n{before}\n{after}")
    print(f"resume: {before[0]}x{before[1]} board came back exactly")


if __name__ == "__main__":
    main(*sys.argv[1:4])
