#!/usr/bin/env bash
# Builds and runs the game: in a window where a display exists, else the web build served on 127.0.0.1,
# else (no front end built) a scripted headless game printed as it happens. Its build folders
# (build-desktop, build-play-web) are its own, so it never leaves the test command's folders stale.
# usage: scripts/play.sh [GAME OPTIONS...]; PORT=N chooses the first port the web server tries.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
cmake --preset desktop > build-desktop.log 2>&1 || { cat build-desktop.log; exit 1; }
cmake --build --preset desktop -j"$jobs"
if { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; } && [ -x build-desktop/app/desktop/pairfall ]; then
  exec build-desktop/app/desktop/pairfall "$@"
fi
if [ -f app/web/CMakeLists.txt ]; then
  export NODE_PATH=/usr/share/nodejs
  cmake --preset web -B build-play-web -DPAIRFALL_WEB_CONTENT_DIR="$PWD/build-desktop/content" \
    > build-play-web.log 2>&1 || { cat build-play-web.log; exit 1; }
  cmake --build build-play-web -j"$jobs"
  exec bash app/web/serve.sh build-play-web/web ${PORT:-}
fi
exec build-desktop/pairfall-sim --seed 1 --script app/sim/demo.sim
