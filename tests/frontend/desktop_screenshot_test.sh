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
# What the game says is checked in English: the game takes the system's locale on a first run.
export LANGUAGE= LC_ALL=C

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

# Keys alone: two pairs by the arrows and Enter, the cursor on the board.
check="--min-board-colours 4"
shoot keys-board 1080x1920 "$out/data-keys-board" --key enter --key enter --key-pairs 2 --key right --frames 30

# A whole level with keys alone, from the home screen to the completed popup and home again; what the game
# said on the way is the commentary a screen reader would read.
data="$out/data-keys"
xvfb-run -a -s "-screen 0 540x960x24" "$bin" --size 540x960 --data "$data" --seed 7 --key enter --key enter \
  --key-pairs 100 --key escape --frames 60 --screenshot "$out/keys-home.png" > "$out/keys-home.log" 2>&1 || {
  cat "$out/keys-home.log"
  echo "FAIL: the keyboard level did not run"
  exit 1
}
echo "what the game said:"
grep '^said: ' "$out/keys-home.log" | sed 's/^/  /'
for line in "said: Play button" "said: Level 1. " " picked" " pair removed" "said: Board clear!" \
            "said: Level 1 clear!" "said: Next level button" "said: Home screen. Level 2."; do
  grep -q -F -- "$line" "$out/keys-home.log" || { echo "FAIL: the keyboard level never said \"$line\""; exit 1; }
done

# Every theme's titles against the pixels behind them (WCAG 3:1 for large text), on the themes tab of a player
# far enough on to have them all; and the settings popup's (its title, the music and language switches).
printf 'launch\ngoto 130\nquit\n' | LC_ALL=C "$sim" --data "$out/data-themes" > /dev/null
for n in 0 1 2 3 4; do
  xvfb-run -a -s "-screen 0 1080x1920x24" "$bin" --size 1080x1920 --data "$out/data-themes" --seed 7 \
    --button home.tab.2 --button home.theme.$n --frames 40 --screenshot "$out/theme-$n.png" \
    --state "$out/theme-$n.json" > "$out/theme-$n.log" 2>&1 || { cat "$out/theme-$n.log"; echo "FAIL: theme $n did not run"; exit 1; }
  python3 "$here/title_contrast.py" "$out/theme-$n.png" "$out/theme-$n.json" --name "theme $n"
done
xvfb-run -a -s "-screen 0 1080x1920x24" "$bin" --size 1080x1920 --data "$out/data-themes" --seed 7 \
  --button home.play --button settings --frames 40 --screenshot "$out/settings.png" --state "$out/settings.json" \
  > "$out/settings.log" 2>&1 || { cat "$out/settings.log"; echo "FAIL: the settings popup did not run"; exit 1; }
python3 "$here/title_contrast.py" "$out/settings.png" "$out/settings.json" --name "settings"

echo "screenshots in $out"
