#!/usr/bin/env bash
# Builds pairfall-server and starts it for a player: on 127.0.0.1:8765 with the default SQLite file
# ($XDG_DATA_HOME/pairfall/server.db, else ~/.local/share/pairfall/server.db). Arguments go to the server
# (--listen 127.0.0.1:PORT, --database URL, ...; see docs/server.md). The build's output goes to
# build-server.log, so the server's first line on standard output is "listening on HOST:PORT". The script
# becomes the server (exec): its process id is the server's, and SIGTERM stops it cleanly.
# usage: scripts/server.sh [SERVER OPTIONS...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
{
  cmake -S . -B build-server -DCMAKE_BUILD_TYPE=Release -DPAIRFALL_TESTS=OFF &&
    cmake --build build-server --target pairfall-server -j"$(nproc)"
} > build-server.log 2>&1 || { cat build-server.log >&2; exit 1; }
exec build-server/server/pairfall-server "$@"
