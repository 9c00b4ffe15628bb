#!/usr/bin/env bash
# Unpacks the packages of scripts/package.sh into a scratch folder (dpkg -x: nothing is installed on the
# machine) and runs what they hold: the installed server answers /health and stops cleanly on SIGTERM, the
# installed game plays a scripted level under Xvfb with the content it finds beside its own binary, and the
# page's tarball holds every file its index.html names.
# usage: tests/package/package_check.sh PACKAGE_DIR
set -euo pipefail
dir=${1:?usage: tests/package/package_check.sh PACKAGE_DIR}
here=$(cd "$(dirname "$0")" && pwd)
fail() {
  echo "package_check: FAIL: $*" >&2
  exit 1
}
one() {  # the single file matching a pattern in the package folder
  # shellcheck disable=SC2206  # the pattern is meant to glob
  local found=("$dir"/$1)
  if [ ${#found[@]} -ne 1 ] || [ ! -f "${found[0]}" ]; then fail "want exactly one $1 in $dir"; fi
  echo "${found[0]}"
}
game_deb=$(one 'pairfall_*.deb')
server_deb=$(one 'pairfall-server_*.deb')
web_tar=$(one 'pairfall-web-*.tar.gz')

root=$(mktemp -d)
server_pid=""
cleanup() {
  [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
inst=$root/installed
dpkg -x "$game_deb" "$inst"
dpkg -x "$server_deb" "$inst"

echo "== the packages' metadata and files"
[ "$(dpkg-deb -f "$game_deb" Package)" = pairfall ] || fail "$game_deb is not the package pairfall"
[ "$(dpkg-deb -f "$server_deb" Package)" = pairfall-server ] || fail "$server_deb is not the package pairfall-server"
for deb in "$game_deb" "$server_deb"; do
  dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "$deb has no shared-library dependencies"
done
for f in usr/bin/pairfall usr/share/pairfall/ui.txt usr/share/pairfall/tiles.txt usr/share/pairfall/font.ttf \
  usr/share/applications/pairfall.desktop usr/share/metainfo/pairfall.metainfo.xml \
  usr/share/icons/hicolor/192x192/apps/pairfall.png usr/share/icons/hicolor/512x512/apps/pairfall.png \
  usr/share/man/man6/pairfall.6.gz usr/bin/pairfall-server usr/lib/systemd/system/pairfall-server.service \
  etc/default/pairfall-server usr/share/man/man1/pairfall-server.1.gz; do
  [ -e "$inst/$f" ] || fail "no /$f in the packages"
done
for f in contact_sheet.png mock_board.png icon_background.png; do
  [ ! -e "$inst/usr/share/pairfall/$f" ] || fail "the preview $f is packaged"
done
dpkg-deb --ctrl-tarfile "$server_deb" | tar -xO ./conffiles | grep -qx /etc/default/pairfall-server ||
  fail "/etc/default/pairfall-server is not a conffile"
for bin in "$inst/usr/bin/pairfall" "$inst/usr/bin/pairfall-server"; do
  ! ldd "$bin" | grep 'not found' || fail "$bin needs a library this machine lacks"
done
for page in "$inst/usr/share/man/man6/pairfall.6.gz" "$inst/usr/share/man/man1/pairfall-server.1.gz"; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page: $warnings"
done
grep -qx 'Exec=pairfall' "$inst/usr/share/applications/pairfall.desktop" || fail "the desktop entry does not run pairfall"
grep -qx 'Icon=pairfall' "$inst/usr/share/applications/pairfall.desktop" || fail "the desktop entry has no icon"
if command -v desktop-file-validate > /dev/null; then
  desktop-file-validate "$inst/usr/share/applications/pairfall.desktop" || fail "the desktop entry is not valid"
fi
if command -v appstreamcli > /dev/null; then
  # Errors only: the one warning is the component id, pairfall rather than a reverse domain name.
  report=$(appstreamcli validate --no-net --no-color "$inst/usr/share/metainfo/pairfall.metainfo.xml" || true)
  ! grep -E '^E:' <<< "$report" || fail "the metainfo file has errors"
fi

echo "== the service unit and its defaults"
unit=$inst/usr/lib/systemd/system/pairfall-server.service
# shellcheck disable=SC2016  # systemd expands these, not the shell
for line in 'DynamicUser=yes' 'StateDirectory=pairfall-server' 'ProtectSystem=strict' 'NoNewPrivileges=yes' \
  'PrivateTmp=yes' 'EnvironmentFile=/etc/default/pairfall-server' \
  'ExecStart=/usr/bin/pairfall-server --listen ${PAIRFALL_LISTEN} --database ${PAIRFALL_DATABASE} $PAIRFALL_OPTIONS'; do
  grep -qxF -- "$line" "$unit" || fail "the unit has no line $line"
done
if command -v systemd-analyze > /dev/null; then
  systemd-analyze verify --man=no --recursive-errors=no --root="$inst" "$unit" || fail "systemd rejects the unit"
fi
(
  set +u
  # shellcheck source=/dev/null
  . "$inst/etc/default/pairfall-server"
  [ "$PAIRFALL_LISTEN" = 127.0.0.1:8765 ] || fail "the default listen address is $PAIRFALL_LISTEN"
  [ "$PAIRFALL_DATABASE" = sqlite:/var/lib/pairfall-server/server.db ] ||
    fail "the default database $PAIRFALL_DATABASE is not in the service's state folder"
)

echo "== the installed server"
mkdir -p "$root/state"
"$inst/usr/bin/pairfall-server" --listen 127.0.0.1:0 --database "sqlite:$root/state/server.db" \
  > "$root/server.out" 2> "$root/server.err" &
server_pid=$!
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$root/server.out")
  [ -n "$port" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$port" ] || { cat "$root/server.err" >&2; fail "the installed server did not start"; }
health=$(python3 -c 'import sys, urllib.request
with urllib.request.urlopen(f"http://127.0.0.1:{sys.argv[1]}/health", timeout=10) as r:
    print(r.status, r.read().decode())' "$port") || fail "GET /health did not answer"
python3 -c 'import json, sys
status, body = sys.argv[1].split(" ", 1)
sys.exit(0 if status == "200" and json.loads(body).get("ok") is True else 1)' "$health" ||
  fail "GET /health answered $health"
kill -TERM "$server_pid"
status=0
wait "$server_pid" || status=$?
server_pid=""
[ "$status" -eq 0 ] || fail "the installed server exited $status on SIGTERM"
echo "server: /health answered $health; SIGTERM stopped it"

echo "== the installed game, under Xvfb"
# Its own home, so it writes nothing of the user's; a silent sound device.
export HOME=$root/home XDG_DATA_HOME=$root/home/data XDG_CONFIG_HOME=$root/home/config ALSOFT_DRIVERS=null
mkdir -p "$HOME"
shot=$root/level.png
xvfb-run -a -s "-screen 0 540x960x24" "$inst/usr/bin/pairfall" --size 540x960 --seed 7 \
  --button home.play --pairs 3 --frames 200 --screenshot "$shot" > "$root/game.log" 2>&1 ||
  { cat "$root/game.log" >&2; fail "the installed game did not run its level"; }
# The content must be the package's, found from the binary's own folder.
grep -qF "content $inst/usr/bin/../share/pairfall, " "$root/game.log" ||
  { cat "$root/game.log" >&2; fail "the installed game did not take the content beside its binary"; }
[ -s "$shot" ] || fail "the installed game wrote no screenshot"
python3 "$here/../frontend/desktop_screenshot_check.py" "$shot" --size 540x960 --min-board-colours 4 ||
  fail "the installed game's screenshot shows no board"
echo "game: $(grep -m1 '^pairfall: ' "$root/game.log")"

echo "== the web page"
mkdir -p "$root/web"
tar -xzf "$web_tar" -C "$root/web"
name=$(basename "$web_tar" .tar.gz)
page=$root/web/$name
[ -d "$page" ] || fail "$web_tar has no folder $name"
for f in index.html sw.js manifest.webmanifest icon-192.png icon-512.png; do
  [ -f "$page/$f" ] || fail "$web_tar has no $f"
done
names=$(grep -o 'files/[A-Za-z0-9_.-]*' "$page/index.html" | sort -u)
grep -qE '^files/pairfall\.[0-9a-f]{16}\.wasm$' <<< "$names" || fail "index.html names no hashed pairfall.wasm"
grep -qE '^files/ui\.[0-9a-f]{16}\.png$' <<< "$names" || fail "index.html names no hashed ui.png"
while read -r f; do
  [ -f "$page/$f" ] || fail "index.html names $f, which $web_tar lacks"
done <<< "$names"
echo "web: $(wc -l <<< "$names") hashed files named by index.html, all in $name"
echo "package_check: passed"
