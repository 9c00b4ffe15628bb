#!/usr/bin/env bash
# scripts/play.sh run for real on an already-built native tree (PLAY_BUILD_DIR: no setup, no build) with a
# stand-in page folder: a dead DISPLAY goes to the page; SIGTERM and SIGINT leave none of its children
# running and both ports free; a pairfall-server already answering is used and left running; a port taken
# by something else gets the game's server on another port.
# usage: tests/scripts/play_test.sh BUILD_DIR (a native tree with server/pairfall-server)
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
play=$root/scripts/play.sh
scratch=$(mktemp -d)
export HOME=$scratch/home XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config
unset DISPLAY WAYLAND_DISPLAY NO_SERVER PORT SERVER_PORT PAIRFALL_BACKEND
mkdir -p "$scratch/web" "$HOME"
echo '<!doctype html><title>play test page</title>' > "$scratch/web/index.html"

mine=()  # what this test started itself
cleanup() {
  local p
  for p in ${mine[@]+"${mine[@]}"}; do { kill -KILL "$p" && wait "$p"; } 2> /dev/null || true; done
  [ -n "${play_pid:-}" ] && { kill -KILL "$play_pid" && wait "$play_pid"; } 2> /dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

log=
fail() {
  echo "FAIL: $*" >&2
  [ -n "$log" ] && [ -f "$log" ] && sed 's/^/  | /' "$log" >&2
  exit 1
}

py() { python3 -c "$@"; }
free_port() { py 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
port_free() {
  py 'import socket, sys
try:
    socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=1).close()
except OSError:
    sys.exit(0)
sys.exit(1)' "$1"
}
# The body of a GET, or nothing when it fails.
get() {
  py 'import sys, urllib.request
try:
    print(urllib.request.urlopen(sys.argv[1], timeout=3).read().decode())
except Exception:
    pass' "$1"
}
json_field() {
  py 'import json, sys
try:
    print(json.loads(sys.argv[1]).get(sys.argv[2], ""))
except (ValueError, AttributeError):
    pass' "$1" "$2"
}
wait_health() {
  for _ in $(seq 1 100); do
    [ "$(get "$1/health")" = '{"ok":true}' ] && return 0
    sleep 0.1
  done
  return 1
}
# Every process under PID.
descendants() {
  local kids k
  kids=$(ps -e -o pid=,ppid= | awk -v p="$1" '$2 == p { print $1 }')
  for k in $kids; do
    echo "$k"
    descendants "$k"
  done
}
# A display number nothing serves.
dead_display() {
  local n
  for n in $(seq 90 130); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { echo ":$n"; return; }
  done
}

# Starts play.sh (env assignments, then its options) with SIGINT at its default, as from a terminal: a shell
# starts a background job with SIGINT ignored, and a script cannot trap a signal ignored at entry.
start_play() {
  log=$scratch/play-$RANDOM.log
  python3 -c 'import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); os.execvp("env", ["env"] + sys.argv[1:])' \
    PLAY_BUILD_DIR="$build" PLAY_WEB_DIR="$scratch/web" "$@" > "$log" 2>&1 &
  play_pid=$!
}
start_play_args() {
  local envs=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do envs+=("$1"); shift; done
  shift
  start_play "${envs[@]}" bash "$play" "$@"
}
# Waits for the page's address and prints it.
wait_page() {
  local url
  for _ in $(seq 1 200); do
    url=$(grep -o 'Pairfall: http://127\.0\.0\.1:[0-9]*/' "$log" 2> /dev/null | head -1 | sed 's/^Pairfall: //')
    [ -n "$url" ] && { echo "$url"; return 0; }
    kill -0 "$play_pid" 2> /dev/null || return 1
    sleep 0.1
  done
  return 1
}
# Signals play.sh alone (not its group, as `kill PID` does) and waits for it to end.
stop_play() {
  kill "-$1" "$play_pid"
  for _ in $(seq 1 150); do
    kill -0 "$play_pid" 2> /dev/null || break
    sleep 0.1
  done
  kill -0 "$play_pid" 2> /dev/null && fail "play.sh still runs 15 s after SIG$1"
  wait "$play_pid" 2> /dev/null || true
  play_pid=
}
assert_gone() {
  local p
  for p in "$@"; do
    # A zombie runs nothing and holds no port; its new parent reaps it.
    case $(ps -o stat= -p "$p" 2> /dev/null) in
      "" | Z*) ;;
      *) fail "left running after play.sh stopped: $(ps -o pid=,args= -p "$p")" ;;
    esac
  done
  return 0
}

# A dead DISPLAY (a set but unserved one, as over SSH): the page, with the game's server beside it; a signal
# to play.sh stops both and frees their ports.
display=$(dead_display)
for sig in TERM INT; do
  page_port=$(free_port)
  server_port=$(free_port)
  start_play_args DISPLAY="$display" PORT="$page_port" SERVER_PORT="$server_port" --
  url=$(wait_page) || fail "dead DISPLAY=$display: no page address"
  [ "$url" = "http://127.0.0.1:$page_port/" ] || fail "the page is on $url, not on PORT $page_port"
  grep -q 'play test page' <<< "$(get "$url")" || fail "$url does not serve the page folder"
  backend=$(json_field "$(get "${url}config.json")" backend)
  [ "$backend" = "http://127.0.0.1:$server_port" ] || fail "config.json names '$backend', not SERVER_PORT $server_port"
  wait_health "$backend" || fail "the server at $backend does not answer /health"
  children=$(descendants "$play_pid")
  [ -n "$children" ] || fail "no children of play.sh"
  stop_play "$sig"
  # shellcheck disable=SC2086
  assert_gone $children
  port_free "$page_port" || fail "SIG$sig: the page's port $page_port is still taken"
  port_free "$server_port" || fail "SIG$sig: the server's port $server_port is still taken"
done

# A pairfall-server already on SERVER_PORT is used, none is started, and it outlives play.sh; --port reaches
# the page.
server_port=$(free_port)
"$build/server/pairfall-server" --listen "127.0.0.1:$server_port" --database "sqlite:$scratch/own.db" \
  > "$scratch/own.log" 2>&1 &
mine+=($!)
own=$!
wait_health "http://127.0.0.1:$server_port" || { log=$scratch/own.log; fail "the test's own server did not start"; }
page_port=$(free_port)
start_play_args SERVER_PORT="$server_port" -- --port "$page_port"
url=$(wait_page) || fail "no DISPLAY: no page address"
[ "$url" = "http://127.0.0.1:$page_port/" ] || fail "the page is on $url, not on --port $page_port"
grep -q "already answers on 127.0.0.1:$server_port" "$log" || fail "play.sh does not say it uses the running server"
grep -q 'did not start' "$log" && fail "play.sh reports a server that did not start"
backend=$(json_field "$(get "${url}config.json")" backend)
[ "$backend" = "http://127.0.0.1:$server_port" ] || fail "config.json names '$backend', not the running server"
for p in $(descendants "$play_pid"); do
  [ "$(ps -o comm= -p "$p")" = pairfall-server ] && fail "play.sh started a second server beside the running one"
done
stop_play TERM
kill -0 "$own" 2> /dev/null || fail "play.sh stopped the server it did not start"
wait_health "http://127.0.0.1:$server_port" || fail "the running server no longer answers"
kill -TERM "$own"
wait "$own" || true

# Something that is not the game's server on SERVER_PORT (its /health is a 404): the game's server goes on a
# free port and the page is told that one.
mkdir "$scratch/other"
other_port=$(free_port)
(cd "$scratch/other" && exec python3 -m http.server --bind 127.0.0.1 "$other_port" > /dev/null 2>&1) &
mine+=($!)
for _ in $(seq 1 50); do port_free "$other_port" || break; sleep 0.1; done
start_play_args SERVER_PORT="$other_port" --
url=$(wait_page) || fail "port taken by another program: no page address"
grep -q "127.0.0.1:$other_port is taken by something that is not pairfall-server" "$log" ||
  fail "play.sh does not say the port is taken by another program"
backend=$(json_field "$(get "${url}config.json")" backend)
[ -n "$backend" ] && [ "$backend" != "http://127.0.0.1:$other_port" ] || fail "config.json names '$backend'"
wait_health "$backend" || fail "the server play.sh started on $backend does not answer"
children=$(descendants "$play_pid")
stop_play TERM
# shellcheck disable=SC2086
assert_gone $children
port_free "${backend##*:}" || fail "the server's port ${backend##*:} is still taken"
port_free "$other_port" && fail "the other program's port was freed: play.sh stopped what it did not start"
echo "play_test: passed"
