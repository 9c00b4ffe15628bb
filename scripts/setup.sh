#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need. Run as root on a fresh Debian 12;
# packages already present are left alone (no network is used then).
set -euo pipefail
packages=(
  cmake g++ make pkg-config git python3 ca-certificates curl dpkg-dev man-db procps
  libgtest-dev libgmock-dev libbenchmark-dev googletest
  clang libclang-rt-14-dev clang-format clang-tidy valgrind
  emscripten
  libglfw3-dev libgles-dev libegl-dev libopenal-dev libfreetype-dev libstb-dev libvorbis-dev zlib1g-dev
  libssl-dev
  fonts-noto-color-emoji fonts-dejavu-core fonts-comfortaa
  xvfb xauth x11-utils libgl1-mesa-dri libegl-mesa0
  chromium chromium-driver
  libcpp-httplib-dev libboost-dev nlohmann-json3-dev libsodium-dev libsqlite3-dev libpqxx-dev postgresql
)
# Node.js and npm may come from outside Debian (a newer node bundles its own npm, which Debian's npm
# package conflicts with): take Debian's only when there is none.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages: ${missing[*]}" >&2
  echo "setup: run this script as root (or install them) first" >&2
  exit 1
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
