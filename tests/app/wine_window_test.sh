#!/usr/bin/env bash
# veskaro.exe under wine, on a 1280×1024 X server with wine's own window driver, as Explorer's
# "Open with" starts it: `veskaro.exe PICTURE` opens the window titled Veskaro with the picture
# chosen; the keyboard presses the generate button; the success box and the question whether to
# open the folder come, and the question is answered No. The icon must be REFERENCE_CLI's, byte
# for byte (the Linux build's veskaro-cli, or a veskaro-cli.exe run under wine). The window must
# then fit its content (window_fits.py): the whole preview shown, no scroll bar, the heading's
# emoji in colour. A picture of the window with its preview is kept as SCREENSHOT.
#
# Wine offers the programs the Linux machine's fonts, Noto Color Emoji among them: a colour font
# made of bitmaps alone, a kind of font Windows has none of, which Qt on Windows draws at its
# bitmaps' size, some 100 pixels tall, unless the window has it scaled (app/desktop/emoji_size.h). The
# window is looked at with it present. Where the Linux build's window lies beside
# REFERENCE_CLI, it makes the icon first on the same screen and must fit as well, and the heading
# under wine may be no taller than the Linux window's.
# Exits with 77 (skipped) when the reference program has not been built.
# Usage: wine_window_test.sh WINE_RUN VESKARO_EXE REFERENCE_CLI SCREENSHOT [LINUX_SCREENSHOT]
# where LINUX_SCREENSHOT keeps the picture of the Linux window, when it ran.
set -euo pipefail
wine_run=$1
program=$2
reference_cli=$3
screenshot=$4
linux_screenshot=${5:-}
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

. "$tests/app/x_windows.sh"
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
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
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

start_program() {  # command...
  "$@" >"$work/out.log" 2>&1 &
  pid=$!
  # The first start under a fresh wine prefix takes a while; a program that has ended fails the
  # wait at once.
  shown_or_ended() { shown Veskaro || ! kill -0 "$pid" 2>/dev/null; }
  wait_for 180 shown_or_ended
  if ! shown Veskaro; then
    kill -0 "$pid" 2>/dev/null && why="none after 180 s" || why="the program has ended"
    fail "no window titled Veskaro: $why; on the screen: $(titles_on_screen)"
  fi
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

# The window on the screen, once two pictures of it in a row are the same (it has drawn): its
# inside as INSIDE, and with its frame as FRAMED.
picture_window() {  # inside framed
  local left right top bottom x y width height
  read -r left right top bottom <<<"$(xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null |
    sed -n 's/.*= //p' | tr -d ',')"
  read -r x y width height <<<"$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x = $NF}
    /Absolute upper-left Y/ {y = $NF} /Width:/ {w = $NF} /Height:/ {h = $NF}
    END {print x, y, w, h}')"
  last=
  settled() {
    import -window root -crop "${width}x${height}+${x}+${y}" +repage "$work/now.png"
    local now
    now=$(md5sum <"$work/now.png")
    [ "$now" = "${last:-}" ] && return 0
    last=$now
    return 1
  }
  wait_for 30 settled || true
  cp "$work/now.png" "$1"
  import -window root -crop "$((width + ${left:-0} + ${right:-0}))x$((height + ${top:-0} + ${bottom:-0}))+$((x - ${left:-0}))+$((y - ${top:-0}))" +repage "$2"
}

# From the select button, which has the focus when the window opens, back over the end of the
# chain of controls to the generate button, which is last, and press it; then No to the
# question. The icon must be the reference's.
# Keys typed just after a window maps now and then go astray, so they are typed again until the
# box shows.
make_icon() {
  for attempt in 1 2 3; do
    xdotool windowactivate --sync "$window" 2>/dev/null || true
    xdotool key shift+Tab space
    wait_for 60 shown "生成成功！" && break
    echo "$(date +%T) no success box yet, typing again"
    [ "$attempt" -lt 3 ] || fail "no success box; on the screen: $(titles_on_screen)"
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
  rm "图标 源.ico"
}

# The Linux build's window first, where it was built beside the reference: its heading is the
# measure.
linux_window=$(dirname "$reference_cli")/veskaro
heading_bound=()
case $reference_cli in *.exe) linux_window= ;; esac
if [ -n "$linux_window" ] && [ -x "$linux_window" ]; then
  # It keeps its choices where the user's settings are: here, this test's own.
  XDG_CONFIG_HOME=$work/config start_program "$linux_window" "$work/图标 源.png"
  make_icon
  picture_window linux-inside.png "${linux_screenshot:-linux.png}"
  close_program
  fits=$(/usr/bin/python3 "$tests/app/window_fits.py" linux-inside.png) ||
    fail "the Linux window: $fits"
  echo "the Linux window fits its content: $fits"
  heading_bound=(--heading-at-most "${fits#heading }")
else
  echo "no Linux window beside $reference_cli: the heading is not compared with it"
fi

# Wine drops a font of bitmaps from its registry at every other start and lists it again at the
# next (wine 8): the fonts it lists are taken out before the window starts, so it finds them
# afresh and offers them.
new_wine_server
bitmap_colour_fonts=$(fc-list :color=true:outline=false family)
if [ -n "$bitmap_colour_fonts" ]; then
  echo "with the bitmap emoji font: $(echo $bitmap_colour_fonts)"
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
  new_wine_server
fi

# The picture's full Windows path, as Explorer passes it: the root folder is drive Z:.
start_program "$wine_run" "$program" "Z:${work//\//\\}\\图标 源.png"
make_icon
echo "the icon is $(basename "$reference_cli")'s, byte for byte"
picture_window inside.png "$screenshot"
echo "screenshot: $screenshot"
fits=$(/usr/bin/python3 "$tests/app/window_fits.py" inside.png "${heading_bound[@]}") ||
  fail "the window under wine: $fits"
echo "the window under wine fits its content: $fits"
close_program
