#!/usr/bin/env bash
# Builds the packages into one folder (default build-package/):
#   pairfall_VERSION-1_ARCH.deb         the desktop game, its content, desktop entry, icons, metainfo, man page
#   pairfall-server_VERSION-1_ARCH.deb  the server, its systemd unit, /etc/default/pairfall-server, man page
#   pairfall-web-VERSION.tar.gz         the laid-out web page (docs/deploy.md)
# Nothing is installed on this machine (scripts/setup.sh may add the build's Debian packages).
# usage: scripts/package.sh [--native-build DIR] [--web-build DIR] [OUT_DIR]
#   without options it configures and builds the release preset (build-release/) and the web preset
#   (build-web/, packaging the release build's content); --native-build packages an existing native build made
#   with the desktop and its content (the test command's build/), --web-build an existing em++ build of the page.
set -euo pipefail
cd "$(dirname "$0")/.."
native="" web="" out=build-package
while [ $# -gt 0 ]; do
  case $1 in
    --native-build) native=${2:?--native-build needs a folder}; shift 2 ;;
    --web-build) web=${2:?--web-build needs a folder}; shift 2 ;;
    -h | --help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "package: unknown option $1 (see --help)" >&2; exit 2 ;;
    *) out=$1; shift ;;
  esac
done
bash scripts/setup.sh
jobs=$(nproc)
export NODE_PATH=/usr/share/nodejs

if [ -z "$native" ]; then
  native=build-release
  cmake --preset release > build-release.log 2>&1 || { cat build-release.log; exit 1; }
else
  # The packages are laid out for /usr (which also puts the server's defaults in /etc/default); only the
  # install rules read the prefix, so an existing build keeps its objects.
  cmake -S . -B "$native" -DCMAKE_INSTALL_PREFIX=/usr > "$native/package-configure.log" 2>&1 ||
    { cat "$native/package-configure.log"; exit 1; }
fi
if ! grep -q '^PAIRFALL_DESKTOP:BOOL=ON' "$native/CMakeCache.txt" || ! grep -q '^PAIRFALL_CONTENT:BOOL=ON' "$native/CMakeCache.txt"; then
  echo "package: $native is not built with -DPAIRFALL_DESKTOP=ON -DPAIRFALL_CONTENT=ON" >&2
  exit 1
fi
cmake --build "$native" -j"$jobs"

if [ -z "$web" ]; then
  web=build-web
  cmake --preset web -DPAIRFALL_CONTENT=OFF -DPAIRFALL_WEB_CONTENT_DIR="$PWD/$native/content" > build-web.log 2>&1 ||
    { cat build-web.log; exit 1; }
else
  cmake -S . -B "$web" > "$web/package-configure.log" 2>&1 || { cat "$web/package-configure.log"; exit 1; }
fi
cmake --build "$web" -j"$jobs" --target pairfall-web

mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
(cd "$native" && cpack -G DEB -B "$stage/deb" > "$stage/deb.log" 2>&1) || { cat "$stage/deb.log"; exit 1; }
(cd "$web" && cpack -G TGZ -B "$stage/web" > "$stage/web.log" 2>&1) || { cat "$stage/web.log"; exit 1; }
# A new version replaces the old one's packages rather than sitting beside them.
rm -f "$out"/pairfall_*.deb "$out"/pairfall-server_*.deb "$out"/pairfall-web-*.tar.gz
mv "$stage"/deb/*.deb "$stage"/web/pairfall-web-*.tar.gz "$out"/
echo "package: in $out:"
for f in "$out"/pairfall_*.deb "$out"/pairfall-server_*.deb "$out"/pairfall-web-*.tar.gz; do
  printf '  %10s  %s\n' "$(stat -c %s "$f")" "$(basename "$f")"
done
