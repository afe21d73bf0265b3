#!/usr/bin/env bash
# Starts the real program on an X server with a window manager and closes its window as a user
# would; the program must end with status 0.
#   smoke_test.sh PROGRAM              open the window, close it
#   smoke_test.sh PROGRAM during-job   choose a large picture by typing its path in the file
#                                      dialog, start the job, close the window while it runs
set -euo pipefail
program=$1
mode=${2:-idle}
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"

display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
export DISPLAY=$display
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

start_program() {
  "$program" >"$work/out.log" 2>&1 &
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

start_program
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
