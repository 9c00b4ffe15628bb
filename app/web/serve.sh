#!/bin/sh
# Serves the web build to a browser on this machine.
# usage: app/web/serve.sh [WEB_DIR (default build-web/web)] [PORT (default 8080)]; HOST=0.0.0.0 for a phone on the LAN
dir=${1:-build-web/web}
port=${2:-8080}
host=${HOST:-127.0.0.1}
if [ ! -f "$dir/index.html" ] || [ ! -f "$dir/pairfall.js" ]; then
  echo "No web build in $dir: build the target pairfall-web of an Emscripten build first." >&2
  exit 1
fi
echo "Pairfall: http://$host:$port/  (serving $dir; Ctrl-C stops)"
exec python3 -m http.server --bind "$host" --directory "$dir" "$port"
