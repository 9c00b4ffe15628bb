#!/usr/bin/env python3
"""The README and the programs agree on their options, both ways.

Every option a program's --help names is written in the README (as `--name` or `--name VALUE`), and every
option the README lists for a program is one its --help names. A program's list is the text between
`<!-- options: PROGRAM -->` and `<!-- /options -->` (hidden when the page is shown); each program given must
have at least one such list.

usage: options_test.py README.md PROGRAM...
"""
import os
import re
import subprocess
import sys

OPTION = r"(?<![\w-])--[a-z][a-z-]*"
LIST = re.compile(r"<!-- options: ([\w.-]+) -->(.*?)<!-- /options -->", re.S)


def listed_options(text):
    """The options in code spans of each program's marked lists, by program name."""
    listed = {}
    for name, body in LIST.findall(text):
        spans = re.findall(r"`([^`]*)`", body)
        listed.setdefault(name, set()).update(o for span in spans for o in re.findall(OPTION, span))
    return listed


def main(readme, programs):
    text = open(readme, encoding="utf-8").read()
    listed = listed_options(text)
    if text.count("<!-- options:") != text.count("<!-- /options -->"):
        sys.exit(f"{readme}: an options list is not closed with <!-- /options -->")
    problems = []
    for program in programs:
        run = subprocess.run([program, "--help"], capture_output=True, text=True, timeout=60)
        if run.returncode != 0 or "usage:" not in run.stdout:
            sys.exit(f"{program} --help: exit {run.returncode}, no usage on standard output")
        options = set(re.findall(OPTION, run.stdout))
        if not options:
            sys.exit(f"{program} --help names no option")
        name = os.path.basename(program)
        # An option counts as documented where the README writes it in code, as `--name` or `--name VALUE`.
        problems += [f"{name}: {o} is not in the README" for o in sorted(options)
                     if not re.search(r"`" + re.escape(o) + r"(?![\w-])", text)]
        if name not in listed:
            problems.append(f"{name}: no <!-- options: {name} --> list in the README")
        else:
            problems += [f"{name}: the README lists {o}, which --help does not name"
                         for o in sorted(listed[name] - options)]
        print(f"{name}: {len(options)} options, {len(listed.get(name, ()))} listed")
    if problems:
        sys.exit("the README and the programs disagree:\n  " + "\n  ".join(problems))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
