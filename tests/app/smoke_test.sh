#!/usr/bin/env bash
# Starts the real program on an X server with a window manager and closes its window as a user
# would; the program must end with status 0.
#   smoke_test.sh PROGRAM              open the window, close it
#   smoke_test.sh PROGRAM during-job   choose a large picture by typing its path in the file
#                                      dialog, start the job, close the window while it runs
#   smoke_test.sh PROGRAM drop DRAG_SOURCE SCREENSHOT
#                                      drag two files, then one picture, from another program
#                                      (DRAG_SOURCE, built for this test) onto the window;
#                                      generate the icon, and save a picture of the window with
#                                      its preview as SCREENSHOT
#   smoke_test.sh PROGRAM open-with SCREENSHOT
#                                      start as "PROGRAM FILE" at scale factor 2, where the
#                                      window is larger than the screen, and generate FILE's icon
set -euo pipefail
program=$1
mode=${2:-idle}
case $mode in
  drop) drag_source=$3 screenshot=$4 ;;
  open-with) screenshot=$3 ;;
esac
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"

# Xvfb picks a free display number and writes it once it accepts clients, so X servers that
# other tests on this machine run at the same time are never joined by mistake.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done

visible_window() {  # title
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true
}
wait_for() {  # seconds, command...: until the command succeeds
  local tries=$(($1 * 5))
  shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.2; done
  return 1
}
threads() { ls "/proc/$pid/task" 2>/dev/null | wc -l; }
shown() { test -n "$(visible_window "$1")"; }
gone() { test -z "$(visible_window "$1")"; }
more_threads_than() { test "$(threads)" -gt "$1"; }

if [ "$mode" = during-job ]; then
  /usr/bin/python3 -c "
from PIL import Image
Image.effect_noise((6000, 6000), 90).convert('RGBA').save('large.png', compress_level=1)"
fi
# A logo on a transparent background, to show what the preview makes of transparency.
logo() {  # file
  /usr/bin/python3 -c "
import sys
from PIL import Image, ImageDraw
picture = Image.new('RGBA', (512, 512), (0, 0, 0, 0))
draw = ImageDraw.Draw(picture)
draw.rounded_rectangle((24, 24, 488, 488), radius=110, fill=(72, 120, 214, 255))
draw.polygon([(130, 140), (200, 140), (256, 330), (312, 140), (382, 140), (290, 400),
              (222, 400)], fill=(255, 255, 255, 255))
draw.ellipse((360, 330, 440, 410), fill=(46, 204, 113, 255))
picture.save(sys.argv[1])" "$1"
}

# The frame's extents around the window as left right top bottom, once the window manager has
# framed it.
frame_extents() {  # window
  xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ','
}
framed() { test -n "$(frame_extents "$window")"; }

# The window with its frame on the screen: left top width height.
frame_rectangle() {
  local left right top bottom x y width height
  read -r left right top bottom <<<"$(frame_extents "$window")"
  read -r x y width height <<<"$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x = $NF}
    /Absolute upper-left Y/ {y = $NF} /Width:/ {w = $NF} /Height:/ {h = $NF}
    END {print x, y, w, h}')"
  echo "$((x - left)) $((y - top)) $((width + left + right)) $((height + top + bottom))"
}
inside_screen() {  # the screen is 1024×768
  local x y width height
  read -r x y width height <<<"$(frame_rectangle)"
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + width)) -le 1024 ] && [ $((y + height)) -le 768 ]
}
save_screenshot() {  # file
  local x y width height
  read -r x y width height <<<"$(frame_rectangle)"
  import -window root -crop "${width}x${height}+${x}+${y}" +repage "$1"
  echo "screenshot: $1"
}

start_program() {
  "$program" "$@" >"$work/out.log" 2>&1 &
  pid=$!
  wait_for 60 shown Veskaro || {
    echo "no window titled Veskaro"
    cat "$work/out.log"
    exit 1
  }
  window=$(visible_window Veskaro)
  xdotool getwindowgeometry "$window"
}

# The select button has the focus when the window opens; a slow start (a sanitizer build) may
# take a while to accept keys, so it is pressed until the dialog shows.
open_file_dialog() {
  for _ in $(seq 3); do
    xdotool windowactivate --sync "$window" 2>/dev/null || true
    xdotool key space
    wait_for 10 shown 选择PNG图像文件 && return 0
  done
  echo "no file dialog; keyboard focus on: $(xdotool getwindowfocus getwindowname 2>&1)"
  return 1
}

# Drags the files from another program onto the middle of the window, as a hand would: press
# on the source, move in steps, release over the window. Prints how the source saw it end.
drag_onto_window() {  # file...
  "$drag_source" "$@" >"$work/drag.log" 2>"$work/drag-errors.log" &
  local source_pid=$!
  wait_for 20 shown "drag source" || { echo "no drag source window" >&2; exit 1; }
  local source
  source=$(visible_window "drag source")
  eval "$(xdotool getwindowgeometry --shell "$source")"
  local from_x=$((X + WIDTH / 2)) from_y=$((Y + HEIGHT / 2))
  eval "$(xdotool getwindowgeometry --shell "$window")"
  local to_x=$((X + WIDTH / 2)) to_y=$((Y + HEIGHT / 2))
  xdotool mousemove --sync "$from_x" "$from_y"
  xdotool mousedown 1
  sleep 0.3
  for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove "$((from_x + (to_x - from_x) * step / 10))" \
      "$((from_y + (to_y - from_y) * step / 10))"
    sleep 0.1
  done
  sleep 0.3
  xdotool mouseup 1
  wait_for 10 grep -q . "$work/drag.log" || true
  kill "$source_pid" 2>/dev/null || true
  wait "$source_pid" 2>/dev/null || true
  wait_for 10 gone "drag source" || true
  cat "$work/drag.log"
}

# Presses the generate button from the keyboard (Tab from the select button, which has the
# focus when the window opens) and answers the success box and the question after it.
generate_by_keyboard() {
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  xdotool key Tab Tab space
  wait_for 60 shown "生成成功！" || {
    echo "no success box; the screen is in $screenshot"
    import -window root "$screenshot"
    cat "$work/out.log"
    exit 1
  }
  xdotool key Return
  wait_for 10 shown "打开文件夹" || { echo "no question after the success box"; exit 1; }
  xdotool key Escape  # no, leave the folder closed
  wait_for 10 gone "打开文件夹" || { echo "the question stayed"; exit 1; }
}

case $mode in
  drop)
    logo "$work/拖放 图标.png"
    cp "$work/拖放 图标.png" "$work/second.png"
    start_program
    [ "$(drag_onto_window "$work/拖放 图标.png" "$work/second.png")" = copied ] ||
      { echo "the window did not take the two files"; exit 1; }
    wait_for 10 shown 错误 || { echo "no error box for two files"; exit 1; }
    xdotool key Return
    wait_for 10 gone 错误 || { echo "the error box stayed"; exit 1; }
    [ "$(drag_onto_window "$work/拖放 图标.png")" = copied ] ||
      { echo "the window did not take the file as a copy"; exit 1; }
    generate_by_keyboard
    [ -s "拖放 图标.ico" ] || { echo "no icon named after the dropped file"; ls; exit 1; }
    [ -e "$work/拖放 图标.png" ] || { echo "the dropped file was moved"; exit 1; }
    sleep 0.5
    save_screenshot "$screenshot"
    ;;
  open-with)
    export QT_SCALE_FACTOR=2
    name=$(printf '很长的图标文件名称%.0s' $(seq 7))  # 63 characters
    logo "$work/$name.png"
    start_program "$work/$name.png"
    wait_for 10 framed || { echo "the window was never framed"; exit 1; }
    wait_for 10 inside_screen || {
      echo "the window's frame is not inside the screen: $(frame_rectangle)"
      exit 1
    }
    echo "frame at scale 2: $(frame_rectangle)"
    generate_by_keyboard
    [ -s "$name.ico" ] || { echo "no icon named after the file given"; ls; exit 1; }
    sleep 0.5
    save_screenshot "$screenshot"
    ;;
  *) start_program ;;
esac

if [ "$mode" = during-job ]; then
  # Keys typed by xdotool now and then never reach a freshly started program; that is the test
  # driver failing, not the program, so the program is started afresh, up to three times.
  for attempt in 1 2 3; do
    open_file_dialog && break
    [ "$attempt" -lt 3 ] || exit 1
    kill "$pid" && wait "$pid" 2>/dev/null || true
    wait_for 10 gone Veskaro || true
    start_program
  done
  xdotool key ctrl+a BackSpace
  xdotool type --delay 5 "$work/large.png"
  xdotool key Return
  wait_for 20 gone 选择PNG图像文件 || { echo "the dialog stayed"; exit 1; }
  before=$(threads)
  xdotool key Tab Tab space  # to the generate button, and press it
  wait_for 20 more_threads_than "$before" || { echo "the job did not start"; exit 1; }
  echo "job running ($(threads) threads), closing the window"
fi

# Closed through the window manager, as the title bar's close button does; then the program
# must end (a sanitizer build takes a moment at exit to check for leaks).
for _ in $(seq 100); do
  shown Veskaro || break
  wmctrl -c Veskaro 2>/dev/null || true
  sleep 0.2
done
shown Veskaro && { echo "the window did not close"; exit 1; }
running() { kill -0 "$pid" 2>/dev/null; }
ended() { ! running; }
wait_for 60 ended || { echo "the window closed but the program did not end"; exit 1; }
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || { echo "exit status $status"; cat "$work/out.log"; exit 1; }
[ "$mode" = idle ] || [ ! -e large.ico ] || echo "(the job had finished its file)"
echo "window closed ($mode), exit status 0"
