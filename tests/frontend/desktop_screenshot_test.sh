#!/bin/sh
# Screenshots of the desktop front end under Xvfb, checked for a board full of tiles and a top panel.
# usage: desktop_screenshot_test.sh PAIRFALL PAIRFALL_SIM OUT_DIR
set -eu
bin=$1
sim=$2
out=$3
here=$(dirname "$0")
rm -rf "$out"
mkdir -p "$out"
# A silent sound device; Mesa's llvmpipe gives the GLES2 context.
export ALSOFT_DRIVERS=null

shoot() {  # name WxH data-dir [pairfall options...]
  name=$1 size=$2 data=$3
  shift 3
  w=${size%x*} h=${size#*x}
  xvfb-run -a -s "-screen 0 ${w}x${h}x24" "$bin" --size "$size" --data "$data" --seed 7 \
    --screenshot "$out/$name.png" "$@" > "$out/$name.log" 2>&1 || {
    cat "$out/$name.log"
    echo "FAIL: $name did not run"
    exit 1
  }
  python3 "$here/desktop_screenshot_check.py" "$out/$name.png" --size "$size" $check
}

# The first level on a fresh folder, started from the home screen's play button: a 4x4 board of a few pictures.
check="--min-board-colours 6"
shoot small 1080x1920 "$out/data-small" --button home.play --frames 200

# A large board (8x10, bombs, gold: level 53) on a tall screen, prepared by the driver; one tile picked.
printf 'launch\ngoto 52\nquit\n' | "$sim" --data "$out/data-large" > /dev/null
check="--min-board-colours 14"
shoot large 1080x2340 "$out/data-large" --button home.play --tap 1 4 --frames 4

echo "screenshots in $out"
