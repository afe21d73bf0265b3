#!/usr/bin/env bash
# veskaro.exe under wine, on an X server with wine's own window driver, as Explorer's "Open with"
# starts it: `veskaro.exe PICTURE` opens the window titled Veskaro with the picture chosen; the
# keyboard presses the generate button; the success box and the question whether to open the
# folder come, and the question is answered No. The icon must be REFERENCE_CLI's, byte for byte
# (the Linux build's veskaro-cli, or a veskaro-cli.exe run under wine), and a picture of the
# window with its preview is kept as SCREENSHOT.
#
# Wine offers the programs the Linux machine's fonts. Among them is Noto Color Emoji, made of
# bitmaps alone, a kind of font Windows has none of: the window must start with it present (Qt's
# GDI font engine crashed on it; see app/qt.conf), and is then looked at without it, as on
# Windows, since Qt on Windows draws such a font at its bitmaps' size, far too large: fontconfig
# then rejects it, and it is taken out of the wine prefix's registry, where wine keeps the fonts
# it found.
# Exits with 77 (skipped) when the reference program has not been built.
# Usage: wine_window_test.sh WINE_RUN VESKARO_EXE REFERENCE_CLI SCREENSHOT
set -euo pipefail
wine_run=$1
program=$2
reference_cli=$3
screenshot=$4
if [ ! -f "$reference_cli" ]; then
  echo "no veskaro-cli to compare with at $reference_cli (cmake --preset default first)"
  exit 77
fi
reference() {  # arguments...
  case $reference_cli in
    *.exe) "$wine_run" "$reference_cli" "$@" ;;
    *) "$reference_cli" "$@" ;;
  esac
}
work=$(mktemp -d)
# A wine server keeps the X display and the fonts of the programs it first served: each part
# below starts with a server of its own, and none is left bound to this test's X server. (The
# windows tests run one at a time while this one runs.)
new_wine_server() {
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  /usr/lib/wine/wineserver -w 2>/dev/null || true
}
trap 'kill $(jobs -p) 2>/dev/null || true; new_wine_server; rm -rf "$work"' EXIT
tests=$(cd "$(dirname "$0")/.." && pwd)  # before leaving for the scratch folder
cd "$work"

visible_window() {  # title
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true
}
wait_for() {  # seconds, command...: until the command succeeds
  local tries=$(($1 * 5))
  shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.2; done
  return 1
}
# An X server with a window manager. Xvfb picks a free display number and writes it once it
# accepts clients; it is not reset when its last client leaves (a client connecting during a
# reset can be refused). On a machine whose every core is busy, either may take long to come up,
# and each is waited for with a generous deadline; a window manager that could not connect is
# started again.
x_server_ready() { xdpyinfo >/dev/null 2>&1; }
display_written() { test -s "$work/display"; }
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
wait_for 120 display_written || { echo "FAILED: Xvfb wrote no display number"; exit 1; }
export DISPLAY=:$(cat "$work/display")
wait_for 120 x_server_ready || { echo "FAILED: no X server on $DISPLAY"; exit 1; }
window_manager_ready() { wmctrl -m >/dev/null 2>&1; }
window_manager_ready_or_ended() { window_manager_ready || ! kill -0 "$window_manager" 2>/dev/null; }
for attempt in 1 2 3; do
  openbox >"$work/openbox.log" 2>&1 &
  window_manager=$!
  wait_for 120 window_manager_ready_or_ended
  window_manager_ready && break
  if [ "$attempt" -eq 3 ] || kill -0 "$window_manager" 2>/dev/null; then
    echo "FAILED: no window manager on $DISPLAY"
    cat "$work/openbox.log"
    exit 1
  fi
done

shown() { test -n "$(visible_window "$1")"; }
gone() { test -z "$(visible_window "$1")"; }
fail() {  # message: what the screen and the program showed go with it
  echo "FAILED: $1"
  import -window root "$screenshot" 2>/dev/null && echo "the screen is in $screenshot"
  kill -0 "$window_manager" 2>/dev/null || { echo "the window manager has ended:"; cat "$work/openbox.log"; }
  cat "$work/out.log"
  exit 1
}

# A logo on a transparent background, under a Chinese name with a blank.
/usr/bin/python3 "$tests/support/test_logo.py" "图标 源.png"
reference "图标 源.png" reference.ico >/dev/null

start_program() {  # arguments...
  "$wine_run" "$program" "$@" >"$work/out.log" 2>&1 &
  pid=$!
  # The first start under a fresh wine prefix takes a while.
  wait_for 180 shown Veskaro || fail "no window titled Veskaro"
  window=$(visible_window Veskaro)
  echo "$(date +%T) window $(xdotool getwindowgeometry "$window" | tr -s '\n ' ' ')"
}
# Closed through the window manager, as the title bar's close button does; the program must end
# with status 0.
close_program() {
  for _ in $(seq 150); do
    shown Veskaro || break
    wmctrl -c Veskaro 2>/dev/null || true
    sleep 0.2
  done
  shown Veskaro && fail "the window did not close"
  ended() { ! kill -0 "$pid" 2>/dev/null; }
  wait_for 60 ended || fail "the window closed but the program did not end"
  local status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status"
  echo "$(date +%T) window closed, exit status 0"
}

new_wine_server
bitmap_colour_fonts=$(fc-list :color=true:outline=false family)
if [ -n "$bitmap_colour_fonts" ]; then
  echo "with the bitmap emoji font: $(echo $bitmap_colour_fonts)"
  start_program
  close_program
  new_wine_server
fi
# Wine finds the Linux machine's fonts through fontconfig, and keeps those it found in the
# registry of the prefix to load them again: both must leave them out.
cat >fonts.conf <<'CONF'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <selectfont><rejectfont><pattern>
    <patelt name="color"><bool>true</bool></patelt>
    <patelt name="outline"><bool>false</bool></patelt>
  </pattern></rejectfont></selectfont>
</fontconfig>
CONF
export FONTCONFIG_FILE=$work/fonts.conf
if [ -n "$bitmap_colour_fonts" ]; then
  {
    printf 'Windows Registry Editor Version 5.00\n'
    for key in 'HKEY_CURRENT_USER\Software\Wine\Fonts\External Fonts' \
      'HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Fonts' \
      'HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\Fonts'; do
      printf '\n[%s]\n' "$key"
      while read -r family; do
        printf '"%s"=-\n"%s (TrueType)"=-\n' "$family" "$family"
      done <<<"$bitmap_colour_fonts"
    done
  } >forget-fonts.reg
  "$wine_run" regedit /s forget-fonts.reg
fi

# The picture's full Windows path, as Explorer passes it: the root folder is drive Z:.
start_program "Z:${work//\//\\}\\图标 源.png"

# From the select button, which has the focus when the window opens, over the output name to
# the generate button, and press it. Keys typed just after a window maps now and then go
# astray, so they are typed again until the box shows.
for attempt in 1 2 3; do
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  xdotool key Tab Tab space
  wait_for 60 shown "生成成功！" && break
  echo "$(date +%T) no success box yet, typing again"
  [ "$attempt" -lt 3 ] || fail "no success box"
done
xdotool key Return
wait_for 30 shown "打开文件夹" || fail "no question after the success box"
# No: leave the folder closed. Wine gives the box the keyboard once it is active.
for attempt in 1 2 3; do
  xdotool windowactivate --sync "$(visible_window 打开文件夹)" 2>/dev/null || true
  xdotool key Escape
  wait_for 20 gone "打开文件夹" && break
  [ "$attempt" -lt 3 ] || fail "the question stayed"
done

[ -s "图标 源.ico" ] || fail "no icon named after the picture: $(ls)"
cmp reference.ico "图标 源.ico" || fail "the icon differs from $reference_cli's"
echo "the icon is $(basename "$reference_cli")'s, byte for byte"

# The window with its preview, once two pictures of it in a row are the same (it has drawn).
frame() {  # the window with its frame: WIDTHxHEIGHT+X+Y
  local left right top bottom x y width height
  read -r left right top bottom <<<"$(xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null |
    sed -n 's/.*= //p' | tr -d ',')"
  read -r x y width height <<<"$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x = $NF}
    /Absolute upper-left Y/ {y = $NF} /Width:/ {w = $NF} /Height:/ {h = $NF}
    END {print x, y, w, h}')"
  echo "$((width + ${left:-0} + ${right:-0}))x$((height + ${top:-0} + ${bottom:-0}))+$((x - ${left:-0}))+$((y - ${top:-0}))"
}
settled() {
  import -window root -crop "$(frame)" +repage "$work/now.png"
  local now
  now=$(md5sum <"$work/now.png")
  [ "$now" = "${last:-}" ] && return 0
  last=$now
  return 1
}
wait_for 30 settled || true
cp "$work/now.png" "$screenshot"
echo "screenshot: $screenshot"

close_program
