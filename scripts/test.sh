#!/usr/bin/env bash
# Builds and runs every test: the native build with its unit, scenario and front-end tests, and the em++
# build of the game with the headless driver's script run under node.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAIRFALL_TESTS=ON -DPAIRFALL_CONTENT=ON -DPAIRFALL_DESKTOP=ON \
  -DPAIRFALL_WERROR=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure --no-tests=error -j"$jobs"

# Every suite once more under AddressSanitizer and UndefinedBehaviorSanitizer (the front ends with a window
# need the content build and a display, and run above).
san="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DPAIRFALL_TESTS=ON -DPAIRFALL_WERROR=ON \
  -DCMAKE_CXX_FLAGS="$san" -DCMAKE_EXE_LINKER_FLAGS="$san" > build-asan.log 2>&1 || { cat build-asan.log; exit 1; }
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure --no-tests=error -j"$jobs"

export NODE_PATH=/usr/share/nodejs
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DPAIRFALL_TESTS=OFF -DPAIRFALL_WERROR=ON \
  -DPAIRFALL_WEB_CONTENT_DIR="$PWD/build/content" > build-web.log 2>&1 || { cat build-web.log; exit 1; }
cmake --build build-web -j"$jobs"

data=$(mktemp -d)
trap 'rm -rf "$data" "$data.keys"' EXIT
out=$(node --no-experimental-fetch build-web/pairfall-sim.js --seed 7 --data "$data/sim" --script tests/sim/smoke.sim)
echo "$out"
if grep -q '^error:' <<<"$out" || ! grep -q '"scene":"Game"' <<<"$out"; then
  echo "test: the driver under node failed" >&2
  exit 1
fi
# The same script gives the same state on both compilers.
native=$(./build/pairfall-sim --seed 7 --data "$data/native" --script tests/sim/smoke.sim)
if [ "$native" != "$out" ]; then
  echo "test: the native and the web driver disagree" >&2
  diff <(echo "$native") <(echo "$out") >&2 || true
  exit 1
fi

# The browser test: Debian's chromium drives the web build through Playwright.
[ -d node_modules/playwright-core ] || npm ci --no-audit --no-fund
node tests/frontend/web_test.mjs build-web/web build-web/web-test
echo "test: all passed"
