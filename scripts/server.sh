#!/usr/bin/env bash
# Builds pairfall-server and starts it for a player: on 127.0.0.1:$SERVER_PORT (else $PORT, else 8765) with
# the default SQLite file ($XDG_DATA_HOME/pairfall/server.db, else ~/.local/share/pairfall/server.db).
# Arguments go to the server (--database URL, ...; see docs/server.md); a --listen among them wins over PORT.
# The build's output goes to build-server.log, so the server's first line on standard output is "listening on
# HOST:PORT". The script becomes the server (exec): its process id is the server's, and SIGTERM stops it
# cleanly.
# usage: [PORT=N | SERVER_PORT=N] scripts/server.sh [SERVER OPTIONS...]
set -euo pipefail
cd "$(dirname "$0")/.."
# SERVER_PORT wins when both are set: play.sh names the page's port PORT and the server's SERVER_PORT.
port=${SERVER_PORT:-${PORT:-8765}}
case $port in
  '' | *[!0-9]*) echo "server.sh: PORT / SERVER_PORT must be a port number (got '$port')" >&2; exit 2 ;;
esac
listen=(--listen "127.0.0.1:$port")
for a in "$@"; do
  if [ "$a" = --listen ]; then listen=(); fi
done
bash scripts/setup.sh
{
  cmake -S . -B build-server -DCMAKE_BUILD_TYPE=Release -DPAIRFALL_TESTS=OFF &&
    cmake --build build-server --target pairfall-server -j"$(nproc)"
} > build-server.log 2>&1 || { cat build-server.log >&2; exit 1; }
exec build-server/server/pairfall-server "${listen[@]}" "$@"
