#!/usr/bin/env bash
# The style and fault checks of the test command: clang-format on every C++ file of the repository, and
# clang-tidy's checks (.clang-tidy) over the game, platform, native front-end and server sources of a build folder.
# usage: scripts/lint.sh [BUILD_DIR (default build: the ci preset, whose compile_commands.json it reads)]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
format=$(command -v clang-format-14 || command -v clang-format)
tidy=$(command -v run-clang-tidy-14 || command -v run-clang-tidy)

mapfile -t sources < <(git ls-files '*.cpp' '*.h' | grep -v '^tests/fuzz/corpus/')
"$format" --dry-run -Werror "${sources[@]}"
echo "lint: clang-format: ${#sources[@]} files formatted"

[ -f "$build/compile_commands.json" ] || { echo "lint: no $build/compile_commands.json; configure it first" >&2; exit 1; }
# app/web builds with em++ only, so the native compile database does not hold it.
mapfile -t checked < <(git ls-files 'core/*.cpp' 'state/*.cpp' 'rules/*.cpp' 'ui/*.cpp' 'services/*.cpp' \
                        'platform/*.cpp' 'platform/*/*.cpp' 'app/desktop/*.cpp' 'app/sim/*.cpp' 'server/*.cpp')
out=$("$tidy" -p "$build" -j "$(nproc)" -quiet "${checked[@]}" 2>&1 || true)
findings=$(grep -c 'warning:\|error:' <<<"$out" || true)
if [ "$findings" -ne 0 ]; then
  echo "$out" | grep -A3 'warning:\|error:' >&2
  echo "lint: clang-tidy: $findings findings" >&2
  exit 1
fi
echo "lint: clang-tidy: ${#checked[@]} files, 0 findings"
