#!/usr/bin/env bash
# Builds and runs every test: the native build with its unit, scenario and front-end tests (the ci preset),
# the format check and clang-tidy,
# every suite again under the address and undefined-behaviour sanitizers (asan), the em++ build (web) with
# the driver compared under node and the browser test, the unit suites again on em++ under node (web-tests),
# the fuzz targets for a bounded time, and the packages (scripts/package.sh), unpacked and run. The server's
# tests run twice: on SQLite in the ci preset, and on a PostgreSQL server of their own
# (tests/server/postgres_run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
export NODE_PATH=/usr/share/nodejs
summary=()
stage() { printf '\n== %s\n' "$*"; }

# Runs ctest on a preset and keeps its closing count line for the summary.
run_ctest() {
  local preset=$1 log
  log=$(mktemp)
  if ! ctest --preset "$preset" -j"$jobs" 2>&1 | tee "$log"; then
    rm -f "$log"
    exit 1
  fi
  summary+=("$preset: $(grep -E 'tests passed' "$log" | tail -1)")
  rm -f "$log"
}

stage "native build and tests (preset ci: build/)"
cmake --preset ci > build-ci.log 2>&1 || { cat build-ci.log; exit 1; }
cmake --build --preset ci -j"$jobs"
run_ctest ci

stage "format and clang-tidy (scripts/lint.sh on build/)"
bash scripts/lint.sh build
summary+=("lint: formatted, 0 clang-tidy findings")

stage "the online backend on PostgreSQL (tests/server/postgres_run.sh: its own database server, removed after)"
bash tests/server/postgres_run.sh build
summary+=("server on PostgreSQL: passed")

stage "every suite under AddressSanitizer and UndefinedBehaviorSanitizer (preset asan: build-asan/)"
# The front ends with a window need the content build and a display; they ran above.
cmake --preset asan > build-asan.log 2>&1 || { cat build-asan.log; exit 1; }
cmake --build --preset asan -j"$jobs"
run_ctest asan

stage "web build (preset web: build-web/)"
# The page packages the ci build's content rather than making it a second time.
cmake --preset web -DPAIRFALL_CONTENT=OFF -DPAIRFALL_WEB_CONTENT_DIR="$PWD/build/content" > build-web.log 2>&1 ||
  { cat build-web.log; exit 1; }
cmake --build --preset web -j"$jobs"
run_ctest web

stage "the unit suites on em++ (libc++, wasm) under node (preset web-tests: build-web-tests/)"
cmake --preset web-tests > build-web-tests.log 2>&1 || { cat build-web-tests.log; exit 1; }
cmake --build --preset web-tests -j"$jobs"
run_ctest web-tests

stage "the same script gives the same state on both compilers"
data=$(mktemp -d)
trap 'rm -rf "$data" "$data.keys"' EXIT
out=$(node --no-experimental-fetch build-web/pairfall-sim.js --seed 7 --data "$data/sim" --script tests/sim/smoke.sim)
native=$(./build/pairfall-sim --seed 7 --data "$data/native" --script tests/sim/smoke.sim)
if [ "$native" != "$out" ]; then
  echo "test: the native and the web driver disagree" >&2
  diff <(echo "$native") <(echo "$out") >&2 || true
  exit 1
fi
summary+=("node vs native driver: same state lines")

stage "browser test: Debian's chromium drives the web build through Playwright"
[ -d node_modules/playwright-core ] || npm ci --no-audit --no-fund
node tests/frontend/web_test.mjs build-web/web build-web/web-test
summary+=("browser test: passed")

stage "fuzz targets, 20 s each"
bash scripts/fuzz.sh 20
summary+=("fuzz: no report")

stage "packages: scripts/package.sh from build/ and build-web/, unpacked with dpkg -x and run"
bash scripts/package.sh --native-build build --web-build build-web build-package
bash tests/package/package_check.sh build-package
summary+=("packages: the game, the server and the page built, unpacked and run")

stage "summary"
printf '%s\n' "${summary[@]}"
echo "test: all passed"
