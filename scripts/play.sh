#!/usr/bin/env bash
# Builds and runs the game: in a window where a display exists, else the web build served on 127.0.0.1,
# else (no front end built) a scripted headless game printed as it happens.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAIRFALL_CONTENT=ON -DPAIRFALL_DESKTOP=ON -DPAIRFALL_TESTS=OFF
cmake --build build -j"$jobs"
if { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; } && [ -x build/app/desktop/pairfall ]; then
  exec build/app/desktop/pairfall "$@"
fi
if [ -f app/web/CMakeLists.txt ]; then
  export NODE_PATH=/usr/share/nodejs
  emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DPAIRFALL_TESTS=OFF \
    -DPAIRFALL_WEB_CONTENT_DIR="$PWD/build/content" > build-web.log 2>&1 || { cat build-web.log; exit 1; }
  cmake --build build-web -j"$jobs"
  exec bash app/web/serve.sh build-web/web
fi
exec build/pairfall-sim --seed 1 --script app/sim/demo.sim
