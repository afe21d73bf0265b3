#!/usr/bin/env bash
# Installs the Debian package into a fresh Debian 12 root (debootstrap's minbase, with the
# archive's updates and security updates, as a new system has them) with apt-get, as a user
# would, and uses what it installed there: veskaro-cli makes a PNG's and an SVG's icons, which
# must be the Linux build's bytes; the window, started as a file manager's "Open with" does,
# makes one icon on Xvfb, driven from the keyboard. Then the package is purged with what it
# pulled in, and nothing of it may be left: none of its files, no file or cache entry that names
# it.
# Usage: debian_package_test.sh PACKAGE.deb LINUX_VESKARO_CLI
# Needs root, debootstrap and Debian's archive (DEBIAN_MIRROR, by default deb.debian.org); takes
# minutes. The root is made under /tmp and removed at the end, its mounts first, even on failure.
set -euo pipefail
shopt -s inherit_errexit
deb=$(realpath "$1")
reference=$(realpath "$2")
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
[ "$(id -u)" -eq 0 ] || { echo "the test needs root, for debootstrap and chroot" >&2; exit 1; }
tests=$(cd "$(dirname "$0")/.." && pwd)

work=$(mktemp -d /tmp/veskaro-debian-test.XXXXXX)
target=$work/root
# Ends what runs inside the root (the X server, the window manager, the program), then takes
# its mounts down, innermost first, and removes it, never crossing into a mount left behind.
cleanup() {
  local proc
  for proc in /proc/[0-9]*; do
    [ "$(readlink "$proc/root" 2>/dev/null)" = "$target" ] && kill -9 "${proc#/proc/}" 2>/dev/null
  done
  for mount in "$target/dev/shm" "$target/dev/pts" "$target/dev" "$target/proc"; do
    if mountpoint -q "$mount"; then umount "$mount" || umount -l "$mount"; fi
  done
  if grep -qF " $target/" /proc/self/mounts; then
    echo "mounts left under $target; it is not removed" >&2
  else
    rm -rf --one-file-system "$work"
  fi
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
inside() { chroot "$target" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
  LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }

started=$SECONDS
echo "debootstrap bookworm (minbase) from $mirror"
debootstrap --variant=minbase bookworm "$target" "$mirror" >"$work/debootstrap.log" 2>&1 ||
  fail "debootstrap: $(tail -5 "$work/debootstrap.log")"
mount -t proc proc "$target/proc"
mount -t devtmpfs -o mode=0755,nosuid udev "$target/dev" 2>/dev/null ||
  mount --bind /dev "$target/dev"
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$target/dev/pts"
mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$target/dev/shm"
security=${mirror%/debian}/debian-security
[ "$security" != "$mirror" ] || security=http://deb.debian.org/debian-security
cat >"$target/etc/apt/sources.list" <<SOURCES
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb $security bookworm-security main
SOURCES
inside apt-get update -qq
# What the test itself drives the window with: an X server, a window manager that gives the
# keyboard focus, and X's tools. They stay, so that what follows measures the package alone.
inside apt-get install -y -qq --no-install-recommends xvfb openbox xdotool wmctrl x11-utils \
  >"$work/tools.log" 2>&1 || fail "the test's tools: $(tail -5 "$work/tools.log")"
echo "root ready in $((SECONDS - started)) s"

# Every file and folder of the root, and what each names, outside what apt and the test change.
snapshot() {
  inside find / -xdev \( -path /proc -o -path /dev -o -path /run -o -path /tmp -o -path /work \
    -o -path /var/cache -o -path /var/log -o -path /var/lib/apt -o -path /var/lib/dpkg \
    -o -path /root \) -prune -o -print | sort
}
snapshot >"$work/before.txt"
packages() { inside dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | sed -n 's/^ii  *//p'; }
packages >"$work/packages-before.txt"

mkdir -p "$target/work"
cp "$deb" "$target/work/"
started=$SECONDS
inside sh -c "cd /work && apt-get install -y -qq ./$(basename "$deb")" >"$work/install.log" 2>&1 ||
  fail "apt-get install: $(tail -20 "$work/install.log")"
echo "installed with its dependencies in $((SECONDS - started)) s:" \
  "$(inside dpkg-query -W -f='${Package} ${Version}' veskaro)," \
  "$(grep -c '^Setting up' "$work/install.log") packages set up"
inside dpkg -L veskaro | sort >"$work/files.txt"
for file in /usr/bin/veskaro /usr/bin/veskaro-cli /usr/libexec/veskaro/veskaro-svg-helper; do
  grep -qx "$file" "$work/files.txt" || fail "the package installed no $file"
done

# The pictures, written here: the tests' logo as a PNG, and an SVG with a gradient, a path and
# transparency, readable to the helper's unprivileged user.
/usr/bin/python3 "$tests/support/test_logo.py" "$target/work/logo.png"
cat >"$target/work/badge.svg" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="64" height="48" viewBox="0 0 64 48">
  <defs><linearGradient id="g"><stop offset="0" stop-color="#2ecc71"/>
    <stop offset="1" stop-color="#3498db" stop-opacity="0.5"/></linearGradient></defs>
  <rect x="2" y="2" width="60" height="44" rx="10" fill="url(#g)"/>
  <path d="M12 36 L28 12 L40 28 L48 20 L56 36 Z" fill="#2c3e50"/>
</svg>
SVG
chmod 755 "$target/work"
chmod 644 "$target/work/logo.png" "$target/work/badge.svg"
mkdir -p "$work/expected"
for picture in logo.png badge.svg; do
  "$reference" "$target/work/$picture" "$work/expected/${picture%.*}.ico" >/dev/null ||
    fail "the Linux build's veskaro-cli on $picture"
done

# The installed command line, from another folder, with nothing on PATH but the system's.
mkdir -p "$target/work/cli"
[ "$(inside veskaro-cli --version)" = "$("$reference" --version)" ] ||
  fail "veskaro-cli --version: $(inside veskaro-cli --version)"
for picture in logo.png badge.svg; do
  icon=${picture%.*}.ico
  inside sh -c "cd /work/cli && veskaro-cli ../$picture" >"$work/cli.log" 2>&1 ||
    fail "the installed veskaro-cli on $picture: $(cat "$work/cli.log")"
  cmp "$target/work/cli/$icon" "$work/expected/$icon" ||
    fail "the installed veskaro-cli's $icon differs from the Linux build's"
  echo "veskaro-cli $picture: $(cat "$work/cli.log"); the Linux build's bytes"
done

# The installed window on Xvfb, opened with the PNG; windows are found by the program's process
# and compared by their UTF-8 names (_NET_WM_NAME), which needs no locale of the names' script.
cat >"$target/work/window.sh" <<'WINDOW'
#!/bin/sh
set -eu
patience=120
fail() { echo "$*" >&2; [ ! -s /work/window/out.log ] || cat /work/window/out.log >&2; exit 1; }
wait_for() {  # seconds, command...
  until=$(($(date +%s) + $1)); shift
  until "$@"; do [ "$(date +%s)" -lt "$until" ] || return 1; sleep 0.1; done
}
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>/work/display \
  >/work/xvfb.log 2>&1 &
server=$!
wait_for $patience test -s /work/display || fail "Xvfb did not start: $(cat /work/xvfb.log)"
export DISPLAY=:$(cat /work/display)
wait_for $patience xdpyinfo >/dev/null 2>&1 || fail "the X server takes no clients"
openbox >/work/openbox.log 2>&1 &
window_manager=$!
wait_for $patience wmctrl -m >/dev/null 2>&1 || fail "no window manager"
mkdir -p /work/window /work/config
cd /work/window
XDG_CONFIG_HOME=/work/config veskaro /work/logo.png >/work/window/out.log 2>&1 &
pid=$!
titled() {  # title: the program's visible window of that name
  for id in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    [ "$(xdotool getwindowname "$id" 2>/dev/null)" != "$1" ] || { echo "$id"; return 0; }
  done
  return 1
}
shown() { titled "$1" >/dev/null; }
gone() { ! titled "$1" >/dev/null; }
framed() { xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | grep -q =; }
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
keys_to() {  # title, keys...: once the window is shown, framed and has the focus
  wait_for $patience shown "$1" || fail "no window titled $1"
  id=$(titled "$1")
  wait_for $patience framed "$id" || fail "the window $1 was never framed"
  focused "$id" || xdotool windowactivate "$id" 2>/dev/null || true
  wait_for $patience focused "$id" || fail "no focus on $1"
  shift
  xdotool key "$@"
}
# From the select button, which has the focus, back to the generate button, and press it.
keys_to Veskaro shift+Tab space
wait_for $patience shown "生成成功！" || fail "no success box"
keys_to "生成成功！" Return
keys_to "打开文件夹" Escape
wait_for $patience gone "打开文件夹" || fail "the question stayed"
# Closed through the window manager, as the title bar's button does, asked again now and then
# should a request pass unseen; the program must then end with 0.
window=$(titled Veskaro)
for ask in 1 2 3 4 5 6 7 8 9 10 11 12; do
  wmctrl -i -c "$window" 2>/dev/null || true
  ! wait_for 10 gone Veskaro || break
done
gone Veskaro || fail "the window did not close"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "the window's program ended with $status"
kill "$window_manager" "$server" 2>/dev/null || true
WINDOW
chmod 755 "$target/work/window.sh"
started=$SECONDS
inside /work/window.sh || fail "the installed window"
cmp "$target/work/window/logo.ico" "$work/expected/logo.ico" ||
  fail "the window's logo.ico differs from the Linux build's"
echo "the installed window made logo.ico on Xvfb in $((SECONDS - started)) s: the Linux build's bytes"

# Purged with what it pulled in, nothing of it is left.
rm -rf "$target/work"
started=$SECONDS
inside apt-get purge -y -qq --autoremove veskaro >"$work/purge.log" 2>&1 ||
  fail "apt-get purge: $(tail -20 "$work/purge.log")"
echo "purged with $(grep -c '^Removing' "$work/purge.log") packages in $((SECONDS - started)) s"
state=$(inside dpkg-query -W -f='${db:Status-Status}' veskaro 2>/dev/null || true)
[ -z "$state" ] || [ "$state" = not-installed ] || fail "dpkg has veskaro as $state"
# Its files are gone, and its folders, but those that were there before it.
while read -r file; do
  [ "$file" != /. ] && [ -e "$target$file" ] || continue
  [ -d "$target$file" ] && grep -qxF "$file" "$work/before.txt" && continue
  fail "left after the purge: $file"
done <"$work/files.txt"
named=$(inside find / -xdev \( -path /proc -o -path /dev \) -prune -o -iname '*veskaro*' -print)
[ -z "$named" ] || fail "files named after veskaro are left: $named"
# The caches that the desktop's triggers rebuild, and dpkg's and the system's configuration.
mentions=$(inside grep -rlai veskaro /etc /usr/share/applications /usr/share/icons \
  /usr/share/mime /var/lib/dpkg /usr/share/metainfo 2>/dev/null || true)
[ -z "$mentions" ] || fail "files that name veskaro are left: $mentions"
# What else differs from before the install is its dependencies' doing: shown, not judged.
snapshot >"$work/after.txt"
packages >"$work/packages-after.txt"
kept=$(comm -13 "$work/packages-before.txt" "$work/packages-after.txt" | tr '\n' ' ')
[ -z "$kept" ] ||
  echo "installed with it and kept by apt, as packages that stay depend on or recommend them: $kept"
changed=$(diff "$work/before.txt" "$work/after.txt" | grep -c '^[<>]' || true)
echo "$changed paths differ from before the install (those packages' and their set-up's)"
echo "PASS: installed, used and purged without a trace"
