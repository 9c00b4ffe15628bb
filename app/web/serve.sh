#!/bin/sh
# Serves the web build to a browser on this machine: binds first, then prints the address, taking the first
# free port from PORT up (PORT 0: any free port).
# Headers as a host of the page should send them: file names that carry a content hash are cached for good,
# the page, the service worker and the unhashed files are revalidated on every load (so an update is seen;
# an unchanged file answers 304 to its ETag), the service worker goes out as JavaScript, and text, code and
# the wasm go out gzipped when the browser takes it.
# usage: app/web/serve.sh [WEB_DIR (default build-web/web)] [PORT (default 8080)]; HOST=0.0.0.0 for a phone on
# the LAN; PAIRFALL_SERVE_LOG=1 prints one line per response ("serve: GET PATH STATUS BYTES") for benchmarks.
dir=${1:-build-web/web}
port=${2:-8080}
host=${HOST:-127.0.0.1}
if [ ! -f "$dir/index.html" ]; then
  echo "No web build in $dir: build the target pairfall-web of an Emscripten build first." >&2
  exit 1
fi
exec python3 - "$dir" "$host" "$port" <<'PY'
import gzip, http.server, os, re, sys, threading
folder, host, first = os.path.abspath(sys.argv[1]), sys.argv[2], int(sys.argv[3])
log = os.environ.get("PAIRFALL_SERVE_LOG") == "1"
hashed = re.compile(r"\.[0-9a-f]{12,}\.[A-Za-z0-9]+$")
types = {".html": "text/html; charset=utf-8", ".js": "text/javascript", ".mjs": "text/javascript",
         ".wasm": "application/wasm", ".json": "application/json", ".webmanifest": "application/manifest+json",
         ".png": "image/png", ".jpg": "image/jpeg", ".ogg": "audio/ogg", ".wav": "audio/wav",
         ".ttf": "font/ttf", ".txt": "text/plain; charset=utf-8"}
# Already compressed formats gain nothing from gzip.
squeezable = {".html", ".js", ".mjs", ".wasm", ".json", ".webmanifest", ".wav", ".ttf", ".txt"}
packed, packed_lock = {}, threading.Lock()
log_lock = threading.Lock()  # one whole line at a time from the serving threads


def gzipped(path, stamp):
    with packed_lock:
        hit = packed.get(path)
        if hit and hit[0] == stamp:
            return hit[1]
    with open(path, "rb") as f:
        body = gzip.compress(f.read(), 9, mtime=0)
    with packed_lock:
        packed[path] = (stamp, body)
    return body


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # The headers and the body are two writes: with Nagle's algorithm the body waits for the browser's
    # delayed acknowledgement of the headers, some 40 ms on every response of a kept-alive connection.
    disable_nagle_algorithm = True

    def do_HEAD(self):
        self.answer(False)

    def do_GET(self):
        self.answer(True)

    def answer(self, with_body):
        rel = self.path.split("?", 1)[0].split("#", 1)[0]
        rel = "index.html" if rel.endswith("/") else rel.lstrip("/")
        path = os.path.realpath(os.path.join(folder, rel))
        if not path.startswith(folder + os.sep) or not os.path.isfile(path):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            self.note(404, 0)
            return
        ext = os.path.splitext(path)[1]
        st = os.stat(path)
        # Weak: the gzipped and the plain body are the same file.
        tag = f'W/"{st.st_mtime_ns:x}-{st.st_size:x}"'
        if tag in [t.strip() for t in self.headers.get("If-None-Match", "").split(",")]:
            self.send_response(304)
            self.send_header("ETag", tag)
            self.end_headers()
            self.note(304, 0)
            return
        if ext in squeezable and "gzip" in self.headers.get("Accept-Encoding", ""):
            body, encoding = gzipped(path, (st.st_mtime_ns, st.st_size)), "gzip"
        else:
            with open(path, "rb") as f:
                body, encoding = f.read(), None
        self.send_response(200)
        self.send_header("Content-Type", types.get(ext, "application/octet-stream"))
        self.send_header("Content-Length", str(len(body)))
        self.send_header("ETag", tag)
        if encoding:
            self.send_header("Content-Encoding", encoding)
            self.send_header("Vary", "Accept-Encoding")
        if hashed.search(rel):
            self.send_header("Cache-Control", "public, max-age=31536000, immutable")
        else:
            self.send_header("Cache-Control", "no-cache")
        self.end_headers()
        if with_body:
            self.wfile.write(body)
        self.note(200, len(body) if with_body else 0)

    def note(self, status, size):
        if log:
            with log_lock:
                sys.stdout.write(f"serve: {self.command} {self.path} {status} {size}\n")
                sys.stdout.flush()

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    # A browser resets kept-alive connections as it closes a tab: no fault, so no traceback.
    def handle_error(self, request, client_address):
        if isinstance(sys.exc_info()[1], (ConnectionResetError, BrokenPipeError, ConnectionAbortedError)):
            return
        super().handle_error(request, client_address)


for port in [0] if first == 0 else range(first, first + 20):
    try:
        server = Server((host, port), Handler)
        break
    except OSError:
        continue
else:
    sys.exit(f"serve: no free port from {first} to {first + 19} on {host}")
server.daemon_threads = True
print(f"Pairfall: http://{host}:{server.server_address[1]}/  (serving {folder}; Ctrl-C stops)", flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
PY
