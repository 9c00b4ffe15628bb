#!/usr/bin/env bash
# Builds pairfall-soak in a build folder of its own (build-soak: RelWithDebInfo, no tests) and runs it with
# the arguments given: a bot plays level after level from the home screen, pausing, killing and relaunching the
# game, and stops at the first fault it finds (with --keep-going it relaunches and plays on, and lists them).
# It installs nothing (scripts/setup.sh does); it takes minutes, so it is no part of the test command.
# usage: scripts/soak.sh [--levels N] [--seed S] [--data DIR] [--tables DIR] [--keep-going]
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build-soak
cmake -S . -B build-soak -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAIRFALL_TESTS=OFF > build-soak/configure.log 2>&1 ||
  { cat build-soak/configure.log; exit 1; }
cmake --build build-soak -j"$(nproc)" --target pairfall-soak
exec build-soak/tools/soak/pairfall-soak "$@"
