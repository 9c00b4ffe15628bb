#!/usr/bin/env bash
# Builds and runs the game: in a window where a display answers, else the web build served on 127.0.0.1, else
# (no Emscripten) a scripted headless game printed as it happens. It builds only what that front end needs:
# the window in build-desktop; for the page the content once (build-desktop) and the page in build-play-web.
# Beside the window or the page it starts the game's backend, pairfall-server on 127.0.0.1:SERVER_PORT with
# the default SQLite file, unless a pairfall-server already answers there (then the game uses that one) or
# NO_SERVER=1 (the game plays with its in-process stand-in: it is told --backend none); when something else holds the port, it starts one
# on a free port. The game is told the server's address: the window by --backend URL (once the desktop takes
# it) and PAIRFALL_BACKEND, the page by config.json beside its index.html. It stops everything it started
# when the game ends, on Ctrl-C (SIGINT) and on SIGTERM.
# usage: scripts/play.sh [--backend URL] [OPTIONS...]
#   --backend URL: the backend the game uses (none is started), on every front end.
#   window: the other options are the desktop's (pairfall --help).
#   page:   --port N (the page's first port, as PORT); nothing else.
#   headless: the options are pairfall-sim's, after --seed 1 --script app/sim/demo.sim.
# env: PORT (the page's first port, default 8080), SERVER_PORT (default 8765), NO_SERVER=1,
#   PLAY_BUILD_DIR=DIR: run the already-built native tree DIR (no setup, no build; the ci preset's build/
#   has everything), with PLAY_WEB_DIR=DIR for an already-built page (else no page).
set -euo pipefail
# Folders named in the environment are the caller's, relative to where it runs.
abs() { (cd "$1" && pwd); }
[ -n "${PLAY_BUILD_DIR:-}" ] && PLAY_BUILD_DIR=$(abs "$PLAY_BUILD_DIR")
[ -n "${PLAY_WEB_DIR:-}" ] && PLAY_WEB_DIR=$(abs "$PLAY_WEB_DIR")
cd "$(dirname "$0")/.."
say() { echo "play: $*" >&2; }

# Every child runs in a process group of its own (setsid: a background child is no group leader, so setsid
# does not fork and $! is the group's id); stopping play.sh stops each group and waits for it.
groups=()
stop_children() {
  local g
  [ ${#groups[@]} -eq 0 ] && return 0
  for g in "${groups[@]}"; do kill -TERM -- "-$g" 2> /dev/null || true; done
  # The server finishes the calls under way and an idle keep-alive connection within 5 s; past 10 s it is
  # stuck. (The shell reaps its children as they end, so kill -0 fails once one has.)
  local alive
  for _ in $(seq 1 100); do
    alive=
    for g in "${groups[@]}"; do kill -0 "$g" 2> /dev/null && alive=1; done
    [ -z "$alive" ] && break
    sleep 0.1
  done
  # Past the wait, and anything a leader left behind in its group (a helper the window started).
  for g in "${groups[@]}"; do kill -KILL -- "-$g" 2> /dev/null || true; done
  for g in "${groups[@]}"; do wait "$g" 2> /dev/null || true; done
  groups=()
}
trap 'stop_children' EXIT
trap 'stop_children; trap - EXIT; exit 130' INT
trap 'stop_children; trap - EXIT; exit 143' TERM

# Runs a build or the front end in its own group and waits for it: a signal to play.sh interrupts the wait
# (a command in the foreground would hold the trap back until it ends) and the trap stops everything.
step() {
  setsid "$@" &
  local pid=$! rc=0
  groups+=("$pid")
  wait "$pid" || rc=$?
  unset 'groups[-1]'
  return "$rc"
}
run_front() {
  local rc=0
  step "$@" || rc=$?
  exit "$rc"
}

port=${PORT:-8080}
server_port=${SERVER_PORT:-8765}
backend=

# The window needs a display that answers: a DISPLAY set by an SSH session without forwarding is dead.
display_answers() {
  [ -n "${DISPLAY:-}" ] || return 1
  if command -v xdpyinfo > /dev/null 2>&1; then
    timeout 5 xdpyinfo > /dev/null 2>&1 && return 0
    say "DISPLAY=$DISPLAY does not answer: the page instead of the window"
    return 1
  fi
  say "no xdpyinfo (x11-utils) to check DISPLAY=$DISPLAY: trying the window"
}

if [ -n "${PLAY_BUILD_DIR:-}" ]; then
  native=$PLAY_BUILD_DIR
  desktop_bin=$native/app/desktop/pairfall
  web_dir=${PLAY_WEB_DIR:-}
  [ -n "$web_dir" ] && [ ! -f "$web_dir/index.html" ] && { say "no index.html in PLAY_WEB_DIR=$web_dir"; exit 1; }
else
  bash scripts/setup.sh
  native=$PWD/build-desktop
  desktop_bin=$native/app/desktop/pairfall
  web_dir=
fi
jobs=$(nproc)

# Builds the native targets named in build-desktop, and pairfall-server beside a window or a page.
build_native() {
  [ -n "${PLAY_BUILD_DIR:-}" ] && return 0
  [ -z "${NO_SERVER:-}" ] && [ -z "$backend" ] && [ "$1" != pairfall-sim ] && set -- "$@" pairfall-server
  step cmake --preset desktop > build-desktop.log 2>&1 || { cat build-desktop.log; exit 1; }
  step cmake --build --preset desktop -j"$jobs" --target "$@"
}

# What answers on 127.0.0.1:PORT: "ours" (pairfall-server's health body), "other" or "none".
probe_server() {
  python3 - "$1" <<'PY'
import json, socket, sys, urllib.request
port = int(sys.argv[1])
try:
    socket.create_connection(("127.0.0.1", port), timeout=2).close()
except OSError:
    print("none"); sys.exit()
try:
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/health", timeout=3) as r:
        body = json.loads(r.read(4096))
except urllib.error.HTTPError as e:
    try:
        body = json.loads(e.read(4096))
    except ValueError:
        body = None
except Exception:
    body = None
# pairfall-server's /health body is exactly {"ok": true}, or {"ok": false} (503) while its database is down.
if isinstance(body, dict) and set(body) == {"ok"} and isinstance(body["ok"], bool):
    print("ours" if body["ok"] else "ours-unhealthy")
else:
    print("other")
PY
}

# Sets backend to the server the game should use, starting one when none of ours answers.
start_server() {
  [ -n "$backend" ] && { say "backend: $backend (given)"; return 0; }
  if [ -n "${NO_SERVER:-}" ]; then
    # "none" is no server configured: the only case in which the game takes its in-process stand-in.
    backend=none
    say "NO_SERVER: the game plays with its in-process stand-in"
    return 0
  fi
  local listen=127.0.0.1:$server_port
  case $(probe_server "$server_port") in
    ours)
      backend=http://127.0.0.1:$server_port
      say "a pairfall-server already answers on $listen: the game uses it (none started)"
      return 0
      ;;
    ours-unhealthy)
      backend=http://127.0.0.1:$server_port
      say "a pairfall-server on $listen answers but its database does not; none started (the game is offline while that lasts)"
      return 0
      ;;
    other)
      say "127.0.0.1:$server_port is taken by something that is not pairfall-server: starting one on a free port"
      listen=127.0.0.1:0
      ;;
  esac
  local out=$native/play-server.log
  setsid "$native/server/pairfall-server" --listen "$listen" > "$out" 2>&1 &
  local pid=$!
  groups+=("$pid")
  # The game asks for the server's health once, as it starts: wait for the server to listen first.
  local line
  for _ in $(seq 1 100); do
    line=$(grep -m1 '^listening on ' "$out" 2> /dev/null || true)
    if [ -n "$line" ]; then
      backend=http://${line#listening on }
      say "backend: pairfall-server $backend (log: $out)"
      return 0
    fi
    if ! kill -0 "$pid" 2> /dev/null; then
      cat "$out" >&2
      backend=none
      say "the server did not start; the game plays with its in-process stand-in"
      return 0
    fi
    sleep 0.1
  done
  backend=none
  say "the server did not listen within 10 s; the game plays with its in-process stand-in (log: $out)"
}

# --backend URL is play.sh's own on every front end: the given backend, no server started.
rest=()
while [ $# -gt 0 ]; do
  if [ "$1" = --backend ]; then
    [ $# -ge 2 ] || { say "--backend needs a URL"; exit 2; }
    backend=$2
    shift 2
  else
    rest+=("$1")
    shift
  fi
done
args=(${rest[@]+"${rest[@]}"})

# A given tree without the desktop (a build with no window) goes to the page.
if display_answers && { [ -z "${PLAY_BUILD_DIR:-}" ] || [ -x "$desktop_bin" ]; }; then
  build_native pairfall
  start_server
  if [ -n "$backend" ]; then export PAIRFALL_BACKEND=$backend; else unset PAIRFALL_BACKEND; fi
  extra=()
  # The desktop takes --backend from this version on; an older build knows only the environment.
  if [ -n "$backend" ] && "$desktop_bin" --help 2>&1 | grep -q -- --backend; then
    extra=(--backend "$backend")
  fi
  run_front "$desktop_bin" ${extra[@]+"${extra[@]}"} ${args[@]+"${args[@]}"}
fi

if [ -z "${PLAY_BUILD_DIR:-}" ] && [ -f /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake ]; then
  web_dir=build-play-web/web
fi
if [ -n "$web_dir" ]; then
  set -- ${args[@]+"${args[@]}"}
  while [ $# -gt 0 ]; do
    case $1 in
      --port)
        case ${2:-} in '' | *[!0-9]*) say "--port needs a port number"; exit 2 ;; esac
        port=$2
        shift 2
        ;;
      *) say "the page takes --port N and --backend URL, not $1"; exit 2 ;;
    esac
  done
  if [ -z "${PLAY_BUILD_DIR:-}" ]; then
    # The content once, natively, then the page packaging it.
    build_native pairfall_content
    export NODE_PATH=/usr/share/nodejs
    step cmake --preset web -B build-play-web -DPAIRFALL_CONTENT=OFF -DPAIRFALL_WEB_CONTENT_DIR="$native/content" \
      > build-play-web.log 2>&1 || { cat build-play-web.log; exit 1; }
    step cmake --build build-play-web -j"$jobs" --target pairfall-web
  fi
  start_server
  # The page reads its backend from config.json beside index.html; without one it keeps its own default.
  if [ -n "$backend" ]; then
    python3 -c 'import json, sys; print(json.dumps({"backend": sys.argv[1]}))' "$backend" > "$web_dir/config.json"
  else
    rm -f "$web_dir/config.json"
  fi
  run_front sh app/web/serve.sh "$web_dir" "$port"
fi

build_native pairfall-sim
[ -n "$backend" ] && [ "$backend" != none ] && say "the headless game plays with its in-process stand-in, not $backend"
run_front "$native/pairfall-sim" --seed 1 --script app/sim/demo.sim ${args[@]+"${args[@]}"}
