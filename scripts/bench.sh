#!/usr/bin/env bash
# The benchmarks in one table: builds what they need (an optimised native build in build-bench/, and the web
# build in build-web/ for the page's part), runs the path finder bench, the frame bench (instructions counted
# by callgrind, heap allocations by a counting allocator), the save bench and, where a browser and em++ are
# there, the page's frame rate (tests/frontend/fps_bench.mjs) and tests/frontend/web_bench.mjs when it exists.
# Prints one table: name, figure, target, ok. Run by hand; it is not part of the test command.
# usage: scripts/bench.sh [--no-web]
set -euo pipefail
cd "$(dirname "$0")/.."
web=yes
for a in "$@"; do
  case "$a" in
    --no-web) web=no ;;
    *) echo "usage: scripts/bench.sh [--no-web]" >&2; exit 2 ;;
  esac
done
bash scripts/setup.sh
# Bounded: the machine is shared, and a build beside the benches moves their figures.
jobs=${BENCH_JOBS:-$(( $(nproc) < 4 ? $(nproc) : 4 ))}
out=build-bench/results
rm -rf "$out"
mkdir -p "$out"

echo "bench: building (build-bench/, RelWithDebInfo)" >&2
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAIRFALL_TESTS=ON > "$out/configure.log" 2>&1 ||
  { cat "$out/configure.log"; exit 1; }
cmake --build build-bench -j"$jobs" --target pairfall_bench pairfall_frame_bench pairfall_save_bench pairfall-sim \
  > "$out/build.log" 2>&1 || { tail -50 "$out/build.log"; exit 1; }
bin=build-bench/tools/bench

echo "bench: path finder" >&2
"$bin/pairfall_bench" --benchmark_repetitions=3 > "$out/path.txt" 2>&1
echo "bench: frame (natively, then under callgrind)" >&2
"$bin/pairfall_frame_bench" > "$out/frame.txt"
valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out/callgrind.out" \
  "$bin/pairfall_frame_bench" > /dev/null 2> "$out/callgrind.log"
echo "bench: save" >&2
"$bin/pairfall_save_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json > "$out/save.json" 2> "$out/save.log"

if [ "$web" = yes ] && command -v emcmake > /dev/null && [ -x /usr/bin/chromium ]; then
  echo "bench: web build (preset web, build-web/) and the page in headless chromium" >&2
  [ -d node_modules/playwright-core ] || npm ci --no-audit --no-fund > "$out/npm.log" 2>&1
  export NODE_PATH=/usr/share/nodejs
  { cmake --preset web && cmake --build --preset web -j"$jobs"; } > "$out/web-build.log" 2>&1 ||
    { tail -50 "$out/web-build.log"; exit 1; }
  node tests/frontend/fps_bench.mjs build-web/web 10 build-bench/pairfall-sim > "$out/fps.txt" 2> "$out/fps.log" ||
    echo "fps_bench failed (see $out/fps.log)" > "$out/fps.txt"
  if [ -f tests/frontend/web_bench.mjs ]; then
    node tests/frontend/web_bench.mjs --build build-web > "$out/web_bench.txt" 2> "$out/web_bench.log" ||
      echo "web_bench failed (see $out/web_bench.log)" >> "$out/web_bench.txt"
  else
    echo "note: tests/frontend/web_bench.mjs is not in this tree; its rows are left out" > "$out/web_bench.txt"
  fi
else
  echo "note: the web part was skipped (--no-web, or no em++ or chromium)" > "$out/fps.txt"
fi

python3 - "$out" <<'EOF'
import glob, json, os, re, sys
out = sys.argv[1]
rows = []
def row(name, figure, target="-", ok="-"):
    rows.append((name, figure, target, ok))
def yes(b):
    return "yes" if b else "NO"

# Path finder: the ratio of the reference's time to the model's, worst row.
text = open(os.path.join(out, "path.txt")).read()
ratios = [float(m.group(1)) for m in re.finditer(r"^\|[^|]+\|[^|]+\|[^|]+\|[^|]+\|[^|]+\| ([0-9.]+)", text, re.M)]
if ratios:
    row("path: lowest reference/model time ratio of %d rows" % len(ratios), "%.1f" % min(ratios), ">= 3",
        yes(min(ratios) >= 3))
else:
    row("path: bench", "no table (see path.txt)", ">= 3", "NO")
whole = [float(m.group(1)) for m in
         re.finditer(r"^\|[^|]+\|[^|]+\| (?:first_pair|any_move[^|]*)\|[^|]+\|[^|]+\| ([0-9.]+)", text, re.M)]
if whole:
    row("path: lowest ratio of the whole-board searches (first_pair, any_move), 200 boards a row, single calls",
        "%.1f" % min(whole), ">= 3", yes(min(whole) >= 3))

# Frame: callgrind's profile of each part, named "PART COUNT".
parts = {}
for f in glob.glob(os.path.join(out, "callgrind.out.*")):
    desc = total = None
    for line in open(f):
        prefix = "desc: Trigger: Client Request: "
        if line.startswith(prefix):
            desc = line[len(prefix):].strip()
        elif line.startswith("totals:") or line.startswith("summary:"):
            total = int(line.split()[1])
    if desc and total is not None:
        name, count = desc.rsplit(" ", 1)
        parts[name] = total / int(count)
allocs = {}
slide_most_allocs = None
for line in open(os.path.join(out, "frame.txt")):
    m = re.match(r"(\w+)\s+\d+\s+allocations per unit\s+([0-9.]+)", line)
    if m:
        allocs[m.group(1)] = float(m.group(2))
    m = re.search(r"highest in a frame\s+(\d+)", line)
    if m:
        slide_most_allocs = int(m.group(1))
# An idle frame on each screen: the home screen's tabs, the popups the driver opens, a level and its settings.
screens = [("idle_home", "home"), ("idle_tab1", "home, tab 1"), ("idle_tab2", "home, tab 2"),
           ("idle_confirm0", "confirm popup, mode 0"), ("idle_confirm1", "confirm popup, mode 1"),
           ("idle_confirm2", "confirm popup, mode 2"), ("idle_rating", "rating popup"),
           ("idle_stage", "stage popup"), ("idle_level", "a level, 8x10 board"),
           ("idle_settings", "settings popup over a level")]
for part, label in screens:
    ins = parts.get(part)
    row("frame: instructions per idle frame, %s" % label, "%.0f" % ins if ins is not None else "?", "<= 40000",
        yes(ins is not None and ins <= 40000))
    a = allocs.get(part)
    row("frame: heap allocations per idle frame, %s" % label, "%g" % a if a is not None else "?", "0", yes(a == 0))
if "tap" in parts:
    row("frame: instructions per tap on a tile's collider", "%.0f" % parts["tap"])
if "press" in parts:
    row("frame: instructions per press at a tile's pixel (buttons first)", "%.0f" % parts["press"])
if "removal" in parts:
    row("frame: instructions per frame of a pair removal", "%.0f" % parts["removal"])
slide = [v for k, v in parts.items() if k.startswith("slide_")]
if slide:
    row("frame: highest frame of a removal with a slide, instructions", "%.0f" % max(slide), "<= 150000",
        yes(max(slide) <= 150000))
    row("frame: mean frame of a removal with a slide, instructions", "%.0f" % (sum(slide) / len(slide)))
else:
    row("frame: highest frame of a removal with a slide, instructions", "?", "<= 150000", "NO")
if slide_most_allocs is not None:
    row("frame: most heap allocations in a frame of a removal with a slide", "%d" % slide_most_allocs)

# Saves: medians of the repetitions.
for b in json.load(open(os.path.join(out, "save.json")))["benchmarks"]:
    if not b["name"].endswith("_median"):
        continue
    name = b["name"][: -len("_median")]
    us = b["real_time"] * {"ns": 1e-3, "us": 1, "ms": 1e3, "s": 1e6}[b["time_unit"]]
    allocs_per = b.get("allocs/save")
    if name == "save/game_share":
        row("save: game's share of a board save, us (wall)", "%.2f" % us, "<= 20", yes(us <= 20))
    else:
        row("%s: us (wall)" % name.replace("/", ": "), "%.2f" % us)
    if allocs_per is not None:
        row("%s: heap allocations per save" % name.replace("/", ": "), "%g" % allocs_per)

# The page, when it ran: each figure beside its reference from the same run (a blank WebGL page for the
# frame rate, a minimal Emscripten WebGL page for the start).
fps = open(os.path.join(out, "fps.txt")).read()
figures = dict(re.findall(r"^(\S+) ([0-9.]+)$", fps, re.M))
for ratio in sorted({k[len("fps_dpr"):] for k in figures if k.startswith("fps_dpr")}, key=float, reverse=True):
    fps_game, blank = figures.get("fps_dpr" + ratio), figures.get("blank_fps_dpr" + ratio)
    gap, blank_gap = figures.get("max_gap_ms_dpr" + ratio), figures.get("blank_max_gap_ms_dpr" + ratio)
    main = ratio == "2.625"
    if fps_game and blank:
        share = float(fps_game) / float(blank) if float(blank) > 0 else 0
        row("web: fps at ratio %s, game / blank page" % ratio, "%s / %s (%.3f)" % (fps_game, blank, share),
            ">= 0.95 x blank" if main else "-", yes(share >= 0.95) if main else "-")
    elif fps_game:
        row("web: fps at ratio %s" % ratio, fps_game)
    if gap:
        row("web: longest gap at ratio %s, game / blank page, ms" % ratio, "%s / %s" % (gap, blank_gap or "-"),
            "<= 33" if main else "-", yes(float(gap) <= 33) if main else "-")
notes = [l for l in fps.splitlines() if l.startswith("note:") or l.startswith("# ") or "failed" in l]
web_bench = os.path.join(out, "web_bench.txt")
if os.path.exists(web_bench):
    w = {}
    for line in open(web_bench):
        m = re.match(r"^([a-z_]+) (\S+)$", line.strip())
        if m:
            w[m.group(1)] = m.group(2)
        elif line.startswith("note:") or "failed" in line:
            notes.append(line.strip())
    num = lambda k: float(w[k]) if k in w and w[k] != "none" else None
    if "bundle_gz_bytes" in w:
        row("web: bytes before the later files / later (gzipped)", "%s / %s" % (w["bundle_gz_bytes"], w.get("later_gz_bytes", "-")),
            "<= 800000", yes(num("bundle_gz_bytes") <= 800000))
    for visit in ("cold", "warm"):
        ref = num("minimal_first_%s_ms" % visit)
        first, tap = num("first_frame_%s_ms" % visit), num("home_tap_less_count_%s_ms" % visit)
        if ref is None:
            continue
        if first is not None:
            row("web: first frame (loading screen), %s, game / minimal page, ms" % visit, "%.0f / %.0f (%.2fx)" % (first, ref, first / ref),
                "<= 2x minimal", yes(first <= 2 * ref))
        if tap is not None:
            row("web: home takes a tap less the 100-frame count, %s, game / minimal, ms" % visit,
                "%.0f / %.0f (%.2fx)" % (tap, ref, tap / ref), "<= 2x minimal", yes(tap <= 2 * ref))
    if num("count_ms") is not None:
        row("web: the loading count's 100 frames (a fixed rule), ms", w["count_ms"], "-", "-")
    if num("first_frame_cold_ms") is not None and num("first_frame_warm_ms") is not None:
        row("web: first frame warm / cold, ms", "%s / %s" % (w["first_frame_warm_ms"], w["first_frame_cold_ms"]),
            "warm < cold", yes(num("first_frame_warm_ms") < num("first_frame_cold_ms")))
    for key in ("startup_cold_ms", "startup_warm_ms"):
        if key in w:
            row("web: %s (to the Game scene, the count included)" % key, w[key])
    if "offline_ok" in w:
        row("web: offline_ok", w["offline_ok"], "yes", yes(w["offline_ok"] == "yes"))

width = max(len(r[0]) for r in rows)
print("| name | figure | target | ok |")
print("|---|---:|---|---|")
for r in rows:
    print("| %s | %s | %s | %s |" % r)
for n in notes:
    print(n.lstrip("# "))
EOF
echo
echo "machine: $(nproc) threads, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(cut -d' ' -f1-3 /proc/loadavg)"
