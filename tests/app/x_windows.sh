# Sourced by the tests that drive programs on an X server: the windows on the screen, found by
# the titles their programs gave them, whatever the locale the test or the program runs in.
#
# Each title is read as the client set it in UTF-8 (_NET_WM_NAME, whose bytes xdotool
# getwindowname prints unconverted). `xdotool search --name` is not used: it reads the older
# WM_NAME through the locale's converter, and finds no Chinese title where the locale is not
# UTF-8.

# The visible windows of the X clients, one line each: the id, a tab, the title. The window
# manager's own windows have no class and are left out.
client_windows() {
  local id
  for id in $(xdotool search --onlyvisible --class . 2>/dev/null); do
    printf '%s\t%s\n' "$id" "$(xdotool getwindowname "$id" 2>/dev/null)"
  done
}
# The ids of the visible windows titled exactly `title`.
windows_titled() {  # title
  client_windows | awk -F '\t' -v title="$1" '$2 == title { print $1 }'
}
visible_window() { windows_titled "$1" | head -1; }
shown() { test -n "$(visible_window "$1")"; }
gone() { test -z "$(visible_window "$1")"; }
# The titles on the screen, for a message: "Veskaro", "错误".
titles_on_screen() {
  client_windows | awk -F '\t' '{ printf "%s“%s”", (NR > 1 ? "、" : ""), $2 }'
}
# The title the window manager reads from the older property (WM_NAME), decoded as it decodes
# it: what a window manager that does not read _NET_WM_NAME shows in the title bar.
old_style_title() {  # window
  LC_ALL=C.UTF-8 xprop -id "$1" WM_NAME 2>/dev/null | sed -n 's/^WM_NAME([A-Z_]*) = "\(.*\)"$/\1/p'
}
