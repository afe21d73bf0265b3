#!/usr/bin/env bash
# Starts the real program on an X server with a window manager, waits for the window titled
# "Veskaro", closes it as a user would and expects the program to end with status 0.
set -euo pipefail
program=$1
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"

display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done

"$program" >"$work/out.log" 2>&1 &
pid=$!
window=$(timeout 30 xdotool search --sync --name '^Veskaro$' | head -1)
[ -n "$window" ] || { echo "no window titled Veskaro"; exit 1; }
geometry=$(xdotool getwindowgeometry "$window")
echo "$geometry"
# Closed through the window manager, as the title bar's close button does.
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  wmctrl -c Veskaro 2>/dev/null || true
  sleep 0.2
done
kill -0 "$pid" 2>/dev/null && { echo "the program did not end"; exit 1; }
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || { echo "exit status $status"; cat "$work/out.log"; exit 1; }
echo "window shown and closed, exit status 0"
