#!/usr/bin/env bash
# Measures the shipped level and item tables and draws the plot, into docs/levels/ (by hand, not in CI):
# every row's exact search, the good and the casual player's bots without and with items, and each player's
# campaign through the whole table; then every target of the table, each met or not (exit 1 when one is not).
# Some ten minutes on 6 cores.
# usage: scripts/levels.sh [BUILD_DIR (default build)] [DEALS a row (default 200)]
# THREADS (default every core) caps the worker threads.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
deals=${2:-200}
threads=${THREADS:-$(nproc)}
bash scripts/setup.sh
[ -f "$build/CMakeCache.txt" ] || cmake --preset ci > /dev/null
cmake --build "$build" --target pairfall-levels -j"$(nproc)" > /dev/null
out=docs/levels
mkdir -p "$out"
status=0
"$build/pairfall-levels" report assets/tables/LEVEL.csv assets/tables/ITEMS.csv --deals "$deals" --runs 50 \
  --nodes 3000000 --threads "$threads" --targets --json "$out/levels.jsonl" --csv "$out/levels.csv" \
  --png "$out/levels.png" 2> "$out/summary.txt" || status=$?
cat "$out/summary.txt"
echo "levels: $out/levels.csv, $out/levels.png, $out/levels.jsonl and $out/summary.txt written"
exit $status
