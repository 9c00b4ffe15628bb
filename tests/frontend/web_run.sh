#!/bin/sh
# Builds the native content and the web build, then runs the browser test on it.
# usage: tests/frontend/web_run.sh; PAIRFALL_NATIVE_BUILD / PAIRFALL_WEB_BUILD choose the build folders
# (default build and build-web in the repository).
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
native=${PAIRFALL_NATIVE_BUILD:-$root/build}
web=${PAIRFALL_WEB_BUILD:-$root/build-web}
jobs=${JOBS:-8}
# Debian's emscripten finds its node modules (acorn) only through NODE_PATH.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

step() { printf '\n== %s\n' "$*"; }

step "content and the game's server (native build in $native)"
cmake -S "$root" -B "$native" -DPAIRFALL_CONTENT=ON >/dev/null
cmake --build "$native" -j"$jobs" --target pairfall_content pairfall-server

step "web build in $web"
emcmake cmake -S "$root" -B "$web" -DPAIRFALL_TESTS=OFF -DCMAKE_BUILD_TYPE=Release \
  -DPAIRFALL_WEB_CONTENT_DIR="$native/content" >/dev/null
cmake --build "$web" -j"$jobs" --target pairfall-web

step "the page's server choice (node)"
node "$root/tests/frontend/backend_config_test.mjs"

step "browser test"
if [ ! -d "$root/node_modules/playwright-core" ]; then
  (cd "$root" && npm ci --no-audit --no-fund)
fi
PAIRFALL_SERVER="$native/server/pairfall-server" node "$root/tests/frontend/web_test.mjs" "$web/web" "$web/web-test"
