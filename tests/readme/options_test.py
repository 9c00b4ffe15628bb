#!/usr/bin/env python3
"""Every option a program's --help names is in the README, so the README cannot fall behind the programs.

usage: options_test.py README.md PROGRAM...
"""
import re
import subprocess
import sys


def main(readme, programs):
    text = open(readme, encoding="utf-8").read()
    missing = []
    for program in programs:
        run = subprocess.run([program, "--help"], capture_output=True, text=True, timeout=60)
        if run.returncode != 0 or "usage:" not in run.stdout:
            sys.exit(f"{program} --help: exit {run.returncode}, no usage on standard output")
        options = sorted(set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", run.stdout)))
        if not options:
            sys.exit(f"{program} --help names no option")
        # An option counts as documented where the README writes it in code, as `--name` or `--name VALUE`.
        missing += [f"{program}: {o}" for o in options if not re.search(r"`" + re.escape(o) + r"(?![\w-])", text)]
        print(f"{program}: {len(options)} options")
    if missing:
        sys.exit("options missing from the README:\n  " + "\n  ".join(missing))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
