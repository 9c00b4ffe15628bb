#!/bin/sh
# Serves the web build to a browser on this machine: binds first, then prints the address, taking the first
# free port from PORT up.
# usage: app/web/serve.sh [WEB_DIR (default build-web/web)] [PORT (default 8080)]; HOST=0.0.0.0 for a phone on the LAN
dir=${1:-build-web/web}
port=${2:-8080}
host=${HOST:-127.0.0.1}
if [ ! -f "$dir/index.html" ] || [ ! -f "$dir/pairfall.js" ]; then
  echo "No web build in $dir: build the target pairfall-web of an Emscripten build first." >&2
  exit 1
fi
exec python3 - "$dir" "$host" "$port" <<'PY'
import functools, http.server, socketserver, sys
folder, host, first = sys.argv[1], sys.argv[2], int(sys.argv[3])
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)
for port in range(first, first + 20):
    try:
        server = http.server.ThreadingHTTPServer((host, port), handler)
        break
    except OSError:
        continue
else:
    sys.exit(f"serve: no free port from {first} to {first + 19} on {host}")
print(f"Pairfall: http://{host}:{port}/  (serving {folder}; Ctrl-C stops)", flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
PY
