#!/usr/bin/env bash
# Starts the real program on an X server with a window manager and drives it as a user would,
# with the keyboard and the mouse. Every step waits for the event it needs (a window mapped,
# framed or given the keyboard focus, a property set, a file written, a box shown), never for a
# fixed time, and each wait allows two minutes, for a machine whose every core is busy.
#   smoke_test.sh PROGRAM              open the window, close it; the program must end with 0
#   smoke_test.sh PROGRAM during-job   choose a large picture by typing its path in the file
#                                      dialog, start the job, close the window while it runs
#   smoke_test.sh PROGRAM drop DRAG_SOURCE SCREENSHOT
#                                      drag two files (a set), then one picture, from another
#                                      program (DRAG_SOURCE, built for this test) onto the window;
#                                      generate the one picture's icon, Space pressed twice as a repeating key
#                                      does; the window must fit its content (window_fits.py:
#                                      the whole preview, no scroll bar); save a picture of the
#                                      window with its preview as SCREENSHOT
#   smoke_test.sh PROGRAM open-with SCREENSHOT
#                                      start as "PROGRAM FILE" at scale factor 2, where the
#                                      window is larger than the screen, and generate FILE's icon
#   smoke_test.sh PROGRAM several-pictures
#                                      start as "PROGRAM FOLDER" with a folder without pictures:
#                                      the window opens where a plain start opens it, and then the
#                                      error box over it; as "PROGRAM FILE FILE" and as
#                                      "PROGRAM FOLDER" with two pictures in the folder: the two
#                                      are a set, made from the keyboard
#   smoke_test.sh PROGRAM set DRAG_SOURCE CLIPBOARD_TEXT SCREENSHOT
#                                      drag three pictures, one of them broken, from another
#                                      program onto the window and generate them as a set; the
#                                      summary box, copied with the copy key and read by
#                                      CLIPBOARD_TEXT (built for this test), must count two made
#                                      and give the broken picture's reason; two icons, none for
#                                      the broken picture; the window must fit its content; save
#                                      a picture of the window after the set as SCREENSHOT
#   smoke_test.sh PROGRAM small-screen SCALE
#                                      at scale factor SCALE on a 1024×768 screen, the window,
#                                      the file dialog and the usage box each lie on the screen,
#                                      frame included
set -euo pipefail
shopt -s inherit_errexit
program=$1
mode=${2:-idle}
case $mode in
  drop) drag_source=$3 screenshot=$4 ;;
  set) drag_source=$3 clipboard_text=$4 screenshot=$5 ;;
  open-with) screenshot=$3 ;;
  small-screen) scale=$3 ;;
esac
patience=120  # seconds any one wait may take
screen_width=1024 screen_height=768
work=$(mktemp -d)
trap 'kill $(jobs -p) $(cat "$work"/*.pid 2>/dev/null) 2>/dev/null || true; rm -rf "$work"' EXIT
tests=$(cd "$(dirname "$0")/.." && pwd)  # before leaving for the scratch folder
cd "$work"
# The program keeps its choices where the user's settings are: here, its own for each test.
export XDG_CONFIG_HOME=$work/config

# Says why the test fails, on standard error (also from inside a command substitution), and ends
# it.
fail() {
  echo "$*" >&2
  [ ! -s "$work/out.log" ] || { echo "--- the program's output:"; cat "$work/out.log"; } >&2
  exit 1
}

# Runs the command until it succeeds, up to `seconds`; false when it never did.
wait_for() {  # seconds, command...
  local until=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$until" ] || return 1
    sleep 0.1
  done
}

# Xvfb picks a free display number and writes it once it accepts clients, so X servers that
# other tests on this machine run at the same time are never joined by mistake. Without
# -noreset it resets whenever its last client leaves, and a client that connects during the
# reset (the window manager, right after the probe below) is refused.
Xvfb -displayfd 3 -screen 0 "${screen_width}x${screen_height}x24" -nolisten tcp -noreset \
  3>"$work/display" >"$work/xvfb.log" 2>&1 &
wait_for "$patience" test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(cat "$work/display")
wait_for "$patience" xdpyinfo >/dev/null 2>&1 || fail "the X server accepts no clients"
openbox >"$work/openbox.log" 2>&1 &
window_manager=$!
wait_for "$patience" wmctrl -m >/dev/null 2>&1 ||
  fail "no window manager: $(cat "$work/openbox.log")"

. "$tests/app/x_windows.sh"
# The boxes that say a job went wrong: waiting for another window, the test fails at once when
# one of them comes instead.
failure_boxes=(错误 生成失败 部分图片生成失败)
# Waits until a window titled `title` is shown. Fails at once, naming what is on the screen,
# when the program has ended or shows a box of failure instead; else after the patience.
wait_shown() {  # title
  local until=$((SECONDS + patience)) on_screen box
  while :; do
    on_screen=$(client_windows | cut -f 2)
    grep -qxF -- "$1" <<<"$on_screen" && return 0
    for box in "${failure_boxes[@]}"; do
      [ "$box" = "$1" ] || ! grep -qxF -- "$box" <<<"$on_screen" ||
        not_shown "$1" "a box titled $box came instead"
    done
    [ -z "${pid:-}" ] || running || not_shown "$1" "the program has ended"
    [ "$SECONDS" -lt "$until" ] || not_shown "$1" "none after $patience s"
    sleep 0.1
  done
}
not_shown() {  # title, why
  local saved=""
  if [ -n "${screenshot:-}" ] && import -window root "$screenshot" 2>/dev/null; then
    saved="; the screen is in $screenshot"
  fi
  fail "no window titled $1: $2; on the screen: $(titles_on_screen)$saved"
}
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
# The frame's extents around the window as left right top bottom, once the window manager has
# framed it.
frame_extents() {  # window
  xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ','
}
framed() { test -n "$(frame_extents "$1")"; }

# The window with its frame on the screen: left top width height.
frame_rectangle() {  # window
  local left right top bottom x y width height
  read -r left right top bottom <<<"$(frame_extents "$1")"
  read -r x y width height <<<"$(xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $NF}
    /Absolute upper-left Y/ {y = $NF} /Width:/ {w = $NF} /Height:/ {h = $NF}
    END {print x, y, w, h}')"
  echo "$((x - left)) $((y - top)) $((width + left + right)) $((height + top + bottom))"
}
inside_screen() {  # window
  local x y width height
  framed "$1" || return 1
  read -r x y width height <<<"$(frame_rectangle "$1")"
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + width)) -le "$screen_width" ] &&
    [ $((y + height)) -le "$screen_height" ]
}

# Waits until the window titled `title` is mapped, framed and has the keyboard focus, which the
# window manager gives a new window; prints its id.
window_ready() {  # title
  local id
  wait_shown "$1"
  id=$(visible_window "$1")
  wait_for "$patience" framed "$id" || fail "the window $1 was never framed"
  take_focus "$id"
  echo "$id"
}
# Gives `window` the keyboard focus, as a click on it would, and waits until it has it: keys
# typed before then go elsewhere.
take_focus() {  # window
  focused "$1" && return 0
  xdotool windowactivate "$1" 2>/dev/null || true
  wait_for "$patience" focused "$1" ||
    fail "no keyboard focus on $(xdotool getwindowname "$1" 2>&1);" \
      "it is on $(xdotool getwindowfocus getwindowname 2>&1)"
}
# Presses `keys` in the window titled `title`, once it is ready for them.
keys_to() {  # title, keys...
  local id
  id=$(window_ready "$1")
  shift
  xdotool key "$@"
}

# Saves a picture of `window` with its frame once two pictures in a row are the same, so
# nothing is caught half drawn.
save_screenshot() {  # window, file
  local x y width height
  read -r x y width height <<<"$(frame_rectangle "$1")"
  settled() {
    import -window root -crop "${width}x${height}+${x}+${y}" +repage "$work/a.png"
    import -window root -crop "${width}x${height}+${x}+${y}" +repage "$work/b.png"
    cmp -s "$work/a.png" "$work/b.png"
  }
  wait_for "$patience" settled || true
  cp "$work/b.png" "$2"
  echo "screenshot: $2"
}

# The window's inside must show its whole content (window_fits.py: the whole preview, no scroll
# bar, the heading's emoji in colour).
check_fits() {
  local x y width height fits
  read -r x y width height <<<"$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x = $NF}
    /Absolute upper-left Y/ {y = $NF} /Width:/ {w = $NF} /Height:/ {h = $NF}
    END {print x, y, w, h}')"
  import -window root -crop "${width}x${height}+${x}+${y}" +repage "$work/inside.png"
  fits=$(/usr/bin/python3 "$tests/app/window_fits.py" "$work/inside.png") ||
    fail "the window does not fit its content: $fits"
  echo "the window fits its content: $fits"
}

start_program() {  # arguments...
  "$program" "$@" >"$work/out.log" 2>&1 &
  pid=$!
  window=$(window_ready Veskaro)
  xdotool getwindowgeometry "$window"
}
running() { kill -0 "$pid" 2>/dev/null; }
ended() { ! running; }
# Closes the window through the window manager, as the title bar's close button does; then the
# program must end, with status 0 (a sanitizer build takes a moment at exit to check for leaks).
close_program() {
  local asked=0
  closed() {
    gone Veskaro && return 0
    # Asked again now and then, should the window manager have let a request pass.
    if [ "$SECONDS" -ge "$asked" ]; then
      wmctrl -i -c "$window" 2>/dev/null || true
      asked=$((SECONDS + 5))
    fi
    return 1
  }
  wait_for "$patience" closed || fail "the window did not close"
  wait_for "$patience" ended || fail "the window closed but the program did not end"
  local status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status"
}

logo() {  # file: the tests' logo on a transparent background
  /usr/bin/python3 "$tests/support/test_logo.py" "$1"
}

# Drags the files from another program onto the window, on its heading (the name entry takes
# drops of its own, and the preview's tiles take a picture drawn for their size), as a hand
# would: press on the source, move over the window until it offers to take them, release.
# Prints how the
# source saw the drag end. The window takes the files from the source after the drop, so the
# source stays until end_drag_source, once the window has shown what it did with them.
drag_onto_window() {  # file...
  "$drag_source" "$@" >"$work/drag.log" 2>"$work/drag-errors.log" &
  local source_pid=$! source
  echo "$source_pid" >"$work/drag_source.pid"
  wait_shown "drag source"
  source=$(visible_window "drag source")
  wait_for "$patience" framed "$source" || fail "the drag source was never framed"
  eval "$(xdotool getwindowgeometry --shell "$source")"
  local from_x=$((X + WIDTH / 2)) from_y=$((Y + HEIGHT / 2))
  eval "$(xdotool getwindowgeometry --shell "$window")"
  local to_x=$((X + WIDTH / 2)) to_y=$((Y + HEIGHT / 10))
  xdotool mousemove --sync "$from_x" "$from_y" mousedown 1
  wait_for "$patience" grep -q dragging "$work/drag.log" || fail "the drag did not begin"
  local step
  for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove "$((from_x + (to_x - from_x) * step / 10))" \
      "$((from_y + (to_y - from_y) * step / 10))"
  done
  # The window answers once it has seen the drag enter; should that answer have been lost, a
  # move now and then asks it again.
  local moved=$SECONDS
  offered() {
    grep -q "offered copy" "$work/drag.log" && return 0
    if [ "$SECONDS" -gt "$moved" ]; then
      xdotool mousemove_relative -- 1 0 mousemove_relative -- -1 0
      moved=$((SECONDS + 2))
    fi
    return 1
  }
  wait_for "$patience" offered || fail "the window never offered to take the files"
  xdotool mouseup 1
  ended_drag() { grep -qE '^(copied|moved|ignored)$' "$work/drag.log"; }
  wait_for "$patience" ended_drag || fail "the drag did not end"
  grep -E '^(copied|moved|ignored)$' "$work/drag.log"
}
end_drag_source() {
  kill "$(cat "$work/drag_source.pid")" 2>/dev/null || true
  wait_for "$patience" gone "drag source" || fail "the drag source stayed"
}

# The keys from the select button, which has the focus when the window opens, to the generate
# button: back over the end of the chain of controls, where the generate button is last.
to_generate=shift+Tab

# Presses the generate button from the keyboard, Space twice as a key held a moment too long
# does: the second must not reach the select button and open the file dialog. Then answers the
# success box and the question after it.
generate_by_keyboard() {
  keys_to Veskaro $to_generate space space
  wait_shown "生成成功！"
  keys_to "生成成功！" Return
  keys_to "打开文件夹" Escape  # no, leave the folder closed
  wait_for "$patience" gone "打开文件夹" || fail "the question stayed"
  gone 选择PNG图像文件 || fail "the repeated Space opened the file dialog during the job"
}

case $mode in
  idle)
    start_program
    close_program
    ;;
  during-job)
    # One colour over 8000×8000 pixels: quick to write and small, and the job still resamples
    # every pixel, long enough to close the window while it runs.
    /usr/bin/python3 -c "
from PIL import Image
Image.new('RGB', (8000, 8000), (48, 112, 192)).save('large.png', compress_level=1)"
    start_program
    keys_to Veskaro space
    keys_to 选择PNG图像文件 ctrl+a BackSpace
    xdotool type --delay 5 "$work/large.png"
    xdotool key Return
    wait_for "$patience" gone 选择PNG图像文件 || fail "the dialog stayed"
    threads() { ls "/proc/$pid/task" 2>/dev/null | wc -l; }
    more_threads_than() { test "$(threads)" -gt "$1"; }
    before=$(threads)
    keys_to Veskaro $to_generate space  # to the generate button, and press it
    wait_for "$patience" more_threads_than "$before" || fail "the job did not start"
    echo "job running ($(threads) threads), closing the window"
    close_program
    [ ! -e large.ico ] || echo "(the job had finished its file)"
    ;;
  drop)
    logo "$work/拖放 图标.png"
    cp "$work/拖放 图标.png" "$work/second.png"
    start_program
    # Two files are a set; one picture dropped after them is one picture again.
    [ "$(drag_onto_window "$work/拖放 图标.png" "$work/second.png")" = copied ] ||
      fail "the window did not take the two files"
    end_drag_source
    [ "$(drag_onto_window "$work/拖放 图标.png")" = copied ] ||
      fail "the window did not take the file as a copy"
    generate_by_keyboard
    end_drag_source
    [ -s "拖放 图标.ico" ] || fail "no icon named after the dropped file: $(ls)"
    [ ! -e second.ico ] || fail "the set of two was made, not the one picture dropped after it"
    [ -e "$work/拖放 图标.png" ] || fail "the dropped file was moved"
    save_screenshot "$window" "$screenshot"
    check_fits
    close_program
    ;;
  open-with)
    export QT_SCALE_FACTOR=2
    name=$(printf '很长的图标文件名称%.0s' $(seq 7))  # 63 characters
    logo "$work/$name.png"
    start_program "$work/$name.png"
    wait_for "$patience" inside_screen "$window" ||
      fail "the window's frame is not inside the screen: $(frame_rectangle "$window")"
    echo "frame at scale 2: $(frame_rectangle "$window")"
    generate_by_keyboard
    [ -s "$name.ico" ] || fail "no icon named after the file given: $(ls)"
    save_screenshot "$window" "$screenshot"
    close_program
    ;;
  several-pictures)
    start_program
    plain_start=$(frame_rectangle "$window")
    close_program
    mkdir empty pictures
    logo pictures/a.png
    cp pictures/a.png pictures/b.png
    "$program" empty >"$work/out.log" 2>&1 &
    pid=$!
    wait_shown 错误  # the box for a folder without pictures
    box=$(visible_window 错误)
    window=$(visible_window Veskaro)
    [ -n "$window" ] || fail "the error box opened before the window"
    wait_for "$patience" framed "$window" || fail "the window was never framed"
    [ "$(frame_rectangle "$window")" = "$plain_start" ] ||
      fail "the window opened at $(frame_rectangle "$window"), a plain start at $plain_start"
    xprop -id "$box" WM_TRANSIENT_FOR | grep -qi "$(printf '0x%x' "$window")" ||
      fail "the error box does not belong to the window: $(xprop -id "$box" WM_TRANSIENT_FOR)"
    keys_to 错误 Return
    wait_for "$patience" gone 错误 || fail "the error box stayed"
    echo "a folder without pictures: the window at $plain_start, then the error box over it"
    close_program
    for arguments in "pictures/a.png pictures/b.png" pictures; do
      # shellcheck disable=SC2086  # two file names
      start_program $arguments
      generate_by_keyboard  # the set's summary is titled as one icon's success
      for icon in a.ico b.ico; do
        [ -s "$icon" ] || fail "no $icon for $arguments: $(ls)"
        rm "$icon"
      done
      echo "$arguments: a set of two, made"
      close_program
    done
    ;;
  set)
    logo "$work/one.png"
    cp "$work/one.png" "$work/二.png"
    printf 'not a picture at all\n' >"$work/broken.png"
    start_program
    [ "$(drag_onto_window "$work/one.png" "$work/broken.png" "$work/二.png")" = copied ] ||
      fail "the window did not take the three files"
    keys_to Veskaro $to_generate space
    wait_shown 部分图片生成失败  # the summary box
    end_drag_source
    keys_to 部分图片生成失败 ctrl+c
    summary=$("$clipboard_text") || fail "the summary box's text never reached the clipboard"
    echo "--- the summary box:"
    echo "$summary"
    echo "---"
    [ "$(head -1 <<<"$summary")" = "已生成2个ICO文件，1张图片失败：" ] ||
      fail "the summary does not count two made and one failed"
    grep -q "^文件夹：$work\$" <<<"$summary" || fail "the summary does not name the folder $work"
    grep -q "^- broken.png：无法读取图片文件“$work/broken.png”：" <<<"$summary" ||
      fail "the summary does not give the broken picture's reason"
    keys_to 部分图片生成失败 Return
    keys_to 打开文件夹 Escape  # no, leave the folder closed
    wait_for "$patience" gone 打开文件夹 || fail "the question stayed"
    for icon in one.ico 二.ico; do
      [ "$(od -An -tx1 -N6 "$icon" | tr -d ' ')" = 000001000500 ] ||
        fail "$icon is not an icon of five sizes: $(ls -l)"
    done
    [ ! -e broken.ico ] || fail "the broken picture left an icon"
    echo "two icons made, none for the broken picture"
    save_screenshot "$window" "$screenshot"
    check_fits
    close_program
    ;;
  small-screen)
    export QT_SCALE_FACTOR=$scale
    # Without a UTF-8 locale, as on a minimal system or in a container: the windows are found
    # all the same, and the program gives every title in full.
    unset LANG LANGUAGE
    export LC_ALL=C
    start_program
    wait_for "$patience" inside_screen "$window" ||
      fail "the window is not on the screen: $(frame_rectangle "$window")"
    echo "window at scale $scale: $(frame_rectangle "$window")"

    keys_to Veskaro space
    dialog=$(window_ready 选择PNG图像文件)
    wait_for "$patience" inside_screen "$dialog" ||
      fail "the file dialog is not on the screen: $(frame_rectangle "$dialog")"
    echo "file dialog: $(frame_rectangle "$dialog")"
    # What a window manager that reads only the older title property shows: the title itself,
    # not its UTF-8 bytes taken for Latin-1.
    [ "$(old_style_title "$dialog")" = 选择PNG图像文件 ] ||
      fail "the file dialog's WM_NAME reads “$(old_style_title "$dialog")”"
    keys_to 选择PNG图像文件 Escape
    wait_for "$patience" gone 选择PNG图像文件 || fail "the file dialog stayed"

    # The menu "帮助" at the left end of the menu bar, the first thing in the window.
    take_focus "$window"
    read -r x y <<<"$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x = $NF}
      /Absolute upper-left Y/ {y = $NF} END {print x, y}')"
    xdotool mousemove --sync "$(awk -v x="$x" -v s="$scale" 'BEGIN {print int(x + 15 * s)}')" \
      "$(awk -v y="$y" -v s="$scale" 'BEGIN {print int(y + 8 * s)}')" click 1
    # An open menu is a window of the program that the window manager leaves alone.
    menu_open() {
      local id
      for id in $(xdotool search --onlyvisible --classname veskaro 2>/dev/null); do
        xwininfo -id "$id" | grep -q 'Override Redirect State: yes' && return 0
      done
      return 1
    }
    wait_for "$patience" menu_open || fail "the menu did not open"
    xdotool key Down Return  # its first entry, "使用说明"
    usage=$(window_ready 使用说明)
    wait_for "$patience" inside_screen "$usage" ||
      fail "the usage box is not on the screen: $(frame_rectangle "$usage")"
    echo "usage box: $(frame_rectangle "$usage")"
    keys_to 使用说明 Return
    wait_for "$patience" gone 使用说明 || fail "the usage box stayed"
    close_program
    ;;
  *) fail "unknown mode $mode" ;;
esac
echo "done ($mode), exit status 0"
