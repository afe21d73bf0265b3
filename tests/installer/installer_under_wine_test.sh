#!/usr/bin/env bash
# Veskaro's installer under wine, for the current user (the default, no administrator rights) and
# for all users (/AllUsers; wine's user has administrator rights): a silent installation (/S)
# puts the programs, the notices and the uninstaller in the folder of its kind (the installer
# and the uninstaller showing the program's icon), a Start menu entry that starts veskaro.exe,
# "Open with" for each picture type (SupportedTypes and OpenWithProgids, no type's default
# changed; SVG's too where the build reads SVG, whose helper and its fontconfig configuration are
# installed beside the programs) and an Apps & features entry; the installed veskaro-cli.exe makes
# an icon (of an SVG too, where it reads SVG); the silent uninstallation then leaves what an
# installer may change (the install folders, the Start menu and the desktop; the software keys of
# the machine and the user) as it was before.
# Works on a copy of the windows preset's wine prefix, with wine's menu builder off, so that no
# shortcut or file type reaches the Linux desktop.
# Usage: installer_under_wine_test.sh WINE_RUN SETUP.exe
#        installer_under_wine_test.sh WINE_RUN --from-build BUILD   (the installer made from a
#                                                                    build of the windows preset)
set -euo pipefail
wine_run=$1
: "${WINEPREFIX:?WINEPREFIX is not set: run through the windows test preset}"
shared_prefix=$WINEPREFIX
tests=$(cd "$(dirname "$0")" && pwd)
if [ "$2" = --from-build ]; then
  build=$(realpath "$3")
else
  setup=$(realpath "$2")
fi
. "$tests/../cli/preamble.sh"
svg=()
if [ -n "${build:-}" ]; then
  package=$("$tests/../../installer/windows/build-setup" "$build" "$work/package")
  setup=$(tail -1 <<<"$package")
  # A package with the SVG helper, from a build that reads SVG.
  [ -f "$(head -1 <<<"$package")/veskaro-svg-helper.exe" ] && svg=(svg)
fi

# The shared prefix (and the locale) made ready, once, by a program run in it; then a copy of
# our own, whose programs start through wine itself: its server ends a few seconds after the
# last of them, and settle waits for that.
"$wine_run" cmd /c exit 0
export WINEPREFIX=$work/prefix
# Other tests run in the shared prefix meanwhile: their files come and go in its temporary
# folders (copied empty), the SVG helper's font cache is rewritten (left out), and its wine server
# writes the registry to a temporary file that it renames into place (left out). A file that
# changes all the same while it is read (tar's status 1) is copied as it was when read.
mkdir "$WINEPREFIX"
copied=0
tar -C "$shared_prefix" --exclude='./drive_c/users/*/Temp/*' --exclude='./drive_c/windows/temp/*' \
  --exclude='./drive_c/users/*/AppData/Local/fontconfig' --exclude='./reg*.tmp' \
  --warning=no-file-changed --warning=no-file-removed -cf - . |
  tar -C "$WINEPREFIX" -xf - || copied=$?
[ "$copied" -le 1 ] || { echo "FAILED: the shared wine prefix was not copied ($copied)"; exit 1; }
/usr/bin/python3 "$tests/wine_registry.py" add-windows-keys "$WINEPREFIX"
export WINEDLLOVERRIDES="winemenubuilder.exe=d" WINEDEBUG=-all
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
wine() { /usr/lib/wine/wine64 "$@"; }
# Every program of the prefix ended and the registry written to its files.
settle() { /usr/lib/wine/wineserver -w; }

user=$(id -un)
drive_c=$WINEPREFIX/drive_c
# What an installer may change, one line each: the files of the folders where programs, their
# Start menu entries and desktop shortcuts go, and the software keys (wine_registry.py).
install_folders=("Program Files" "Program Files (x86)" "users/$user/AppData/Local/Programs"
  "users/$user/AppData/Roaming/Microsoft/Windows/Start Menu"
  "ProgramData/Microsoft/Windows/Start Menu" "users/$user/Desktop" "users/Public/Desktop")
state() {  # state FILE
  local folder
  for folder in "${install_folders[@]}"; do
    [ ! -d "$drive_c/$folder" ] || (cd "$drive_c" && find "./$folder")
  done | sort >"$1"
  /usr/bin/python3 "$tests/wine_registry.py" dump "$WINEPREFIX" >>"$1"
}
# The copy's first start does what every first start in a moved prefix does before the state is
# taken.
wine cmd /c exit 0
settle
state before.txt

icon_pixels() {  # icon_pixels PROGRAM.exe: the size and pixels of each picture of its icon
  wrestool -x -t14 "$1" >icon.ico && identify -format '%wx%h %#\n' icon.ico
}

/usr/bin/python3 - <<'PY'
from PIL import Image, ImageDraw
picture = Image.new("RGBA", (60, 40), (0, 0, 0, 0))
ImageDraw.Draw(picture).ellipse((4, 2, 56, 38), fill=(200, 80, 30, 255))
picture.save("图片.png")
PY
echo "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40'><circle cx='20' cy='20' r='18' fill='#29b'/></svg>" >图形.svg

for mode in current-user all-users; do
  case $mode in
    current-user)
      options=()
      folder=$drive_c/users/$user/AppData/Local/Programs/Veskaro
      programs="$drive_c/users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
      hive=HKCU
      ;;
    all-users)
      options=(/AllUsers)
      folder="$drive_c/Program Files/Veskaro"
      programs="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
      hive=HKLM
      ;;
  esac
  status=0
  wine "$setup" /S "${options[@]}" || status=$?
  settle
  [ "$status" -eq 0 ] || fail "$mode: the installer exited with $status"

  files=(veskaro.exe veskaro-cli.exe uninstall.exe README.md LICENSE third-party/README.txt
    third-party/Qt-LGPL-3.0.txt)
  if [ ${#svg[@]} -gt 0 ]; then
    files+=(veskaro-svg-helper.exe fonts/fonts.conf fonts/conf.d/60-latin.conf
      third-party/svg-librsvg.txt third-party/svg-cairo.txt)
  fi
  for file in "${files[@]}"; do
    [ -f "$folder/$file" ] || fail "$mode: $file is not installed in $folder"
  done
  if ! grep -aq 'veskaro\.exe' "$programs/Veskaro.lnk" 2>/dev/null; then
    fail "$mode: no Start menu entry that starts veskaro.exe in $programs"
  fi
  /usr/bin/python3 "$tests/wine_registry.py" check-installed "$WINEPREFIX" "$hive" "${svg[@]}" ||
    fail "$mode: registry"
  # The installer and the uninstaller show the program's own icon, every size of it.
  for program in "$setup" "$folder/uninstall.exe"; do
    [ "$(icon_pixels "$program")" = "$(icon_pixels "$folder/veskaro.exe")" ] ||
      fail "$mode: $(basename "$program") does not carry veskaro.exe's icon"
  done

  rm -f 图片.ico
  wine "$folder/veskaro-cli.exe" 图片.png >/dev/null || fail "$mode: veskaro-cli.exe failed"
  [ "$(head -c 6 图片.ico 2>/dev/null | od -An -tx1 | tr -d ' ')" = 000001000500 ] ||
    fail "$mode: the installed veskaro-cli.exe wrote no icon of five sizes"
  if [ ${#svg[@]} -gt 0 ]; then
    rm -f 图形.ico
    wine "$folder/veskaro-cli.exe" 图形.svg >/dev/null || fail "$mode: veskaro-cli.exe drew no SVG"
    [ "$(head -c 6 图形.ico 2>/dev/null | od -An -tx1 | tr -d ' ')" = 000001000500 ] ||
      fail "$mode: the installed veskaro-cli.exe wrote no icon of the SVG"
  fi
  settle

  status=0
  wine "$folder/uninstall.exe" /S "${options[@]}" || status=$?
  # The uninstaller runs on as a copy of itself, which settle waits for. That copy cannot delete
  # itself and leaves it to the next start of Windows, as wineboot's restart does here.
  settle
  [ "$status" -eq 0 ] || fail "$mode: the uninstaller exited with $status"
  wine wineboot --restart
  settle
  state after.txt
  if ! diff before.txt after.txt >difference.txt; then
    fail "$mode: the uninstallation left this behind:"
    cat difference.txt
  fi
done

[ "$failures" -eq 0 ] || exit 1
echo "installed, used and uninstalled cleanly for the current user and for all users"
