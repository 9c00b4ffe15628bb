#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz) with clang and runs each for SECONDS on a copy of its seed corpus,
# all at once. Prints every target's executions and whether it reported anything; exits 1 on any report.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]     (default 20 seconds, every target)
# FUZZ_BUILD_DIR chooses the build folder (default build-fuzz in the repository).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
all_targets=(fuzz_record fuzz_level_row fuzz_items fuzz_store)

seconds=${1:-20}
[ $# -gt 0 ] && shift
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/fuzz.sh [SECONDS] [TARGET...] (targets: ${all_targets[*]})" >&2
  exit 2
fi
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")
for t in "${targets[@]}"; do
  if [[ " ${all_targets[*]} " != *" $t "* ]]; then
    echo "fuzz: unknown target '$t' (targets: ${all_targets[*]})" >&2
    exit 2
  fi
done

# Nothing is installed here: say what is missing instead.
need="install the Debian packages clang and libclang-rt-14-dev"
if ! command -v clang >/dev/null 2>&1 || ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang and clang++ are not on PATH; $need" >&2
  exit 1
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf '#include <cstddef>\n#include <cstdint>\nextern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }\n' \
  > "$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2> "$probe/log"; then
  cat "$probe/log" >&2
  echo "fuzz: clang++ cannot link libFuzzer with the sanitizers; $need" >&2
  exit 1
fi

build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
CC=clang CXX=clang++ cmake -S "$root/tests/fuzz" -B "$build" > "$probe/cmake.log" 2>&1 ||
  { cat "$probe/cmake.log" >&2; echo "fuzz: configuring $build failed" >&2; exit 1; }
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

# Each target on a fresh copy of its corpus, so a run never grows the seeds in the repository.
out="$build/fuzz-out"
pids=()
for t in "${targets[@]}"; do
  rm -rf "${out:?}/$t"
  mkdir -p "$out/$t/corpus" "$out/$t/artifacts"
  cp "$root/tests/fuzz/corpus/$t/"* "$out/$t/corpus/"
  (cd "$out/$t" && exec "$build/$t" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$out/$t/artifacts/" "$out/$t/corpus" > "$out/$t/log" 2>&1) &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  rc=0
  wait "${pids[$i]}" || rc=$?
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$out/$t/log" | tail -1 | grep -o '[0-9]*$' || true)
  artifacts=$(find "$out/$t/artifacts" -type f | sort)
  if [ "$rc" -eq 0 ] && [ -z "$artifacts" ]; then
    printf 'fuzz: %-15s %10s executions in %ss, nothing reported\n' "$t" "${runs:-?}" "$seconds"
  else
    status=1
    printf 'fuzz: %-15s %10s executions, REPORTED (exit %s); log %s\n' "$t" "${runs:-?}" "$rc" "$out/$t/log"
    for a in $artifacts; do echo "fuzz:   reproducer $a (run: $build/$t $a)"; done
    grep -E '^(==[0-9]+==ERROR|SUMMARY|fuzz_[a-z_]+:|.*runtime error)' "$out/$t/log" | head -20 | sed 's/^/fuzz:   /'
  fi
done
exit "$status"
