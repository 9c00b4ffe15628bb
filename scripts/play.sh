#!/usr/bin/env bash
# Builds and runs the game: in a window where a display exists, else the web build served on 127.0.0.1,
# else (no front end built) a scripted headless game printed as it happens. Beside the window or the page it
# starts the game's backend (pairfall-server on 127.0.0.1:8765 with its SQLite file in the data folder), so
# the leaderboard works out of the box, and stops it when the game ends; NO_SERVER=1 leaves it out (the
# game then plays with its in-process stand-in). Its build folders (build-desktop, build-play-web,
# build-server) are its own, so it never leaves the test command's folders stale.
# usage: scripts/play.sh [GAME OPTIONS...]; PORT=N chooses the first port the web server tries.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
cmake --preset desktop > build-desktop.log 2>&1 || { cat build-desktop.log; exit 1; }
cmake --build --preset desktop -j"$jobs"

server_pid=
start_server() {
  [ -n "${NO_SERVER:-}" ] && return 0
  bash scripts/server.sh > build-server.out 2>&1 &
  server_pid=$!
  trap '[ -n "$server_pid" ] && kill -TERM "$server_pid" 2>/dev/null || true' EXIT
  # The game asks for the server's health once, as it starts: wait for the server to listen first.
  for _ in $(seq 1 600); do
    grep -q '^listening on' build-server.out 2>/dev/null && { echo "play: $(head -1 build-server.out)"; return 0; }
    kill -0 "$server_pid" 2>/dev/null || { cat build-server.out >&2; echo "play: the server did not start; the game plays without it" >&2; server_pid=; return 0; }
    sleep 0.5
  done
}

if { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; } && [ -x build-desktop/app/desktop/pairfall ]; then
  start_server
  build-desktop/app/desktop/pairfall "$@"
  exit $?
fi
if [ -f app/web/CMakeLists.txt ]; then
  export NODE_PATH=/usr/share/nodejs
  cmake --preset web -B build-play-web -DPAIRFALL_WEB_CONTENT_DIR="$PWD/build-desktop/content" \
    > build-play-web.log 2>&1 || { cat build-play-web.log; exit 1; }
  cmake --build build-play-web -j"$jobs"
  start_server
  bash app/web/serve.sh build-play-web/web ${PORT:-}
  exit $?
fi
exec build-desktop/pairfall-sim --seed 1 --script app/sim/demo.sim
