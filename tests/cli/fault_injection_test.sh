#!/usr/bin/env bash
# Faults veskaro-cli must survive with exit 1, a message, and the old icon untouched: a disk that
# fills part-way, targets and sources an ordinary user may not write or read (refused before the
# picture is read), and a header that claims an absurd size. Also the targets that must never be
# replaced by a regular file (devices, FIFOs), standard input and output (never the source file
# itself), what a replaced file keeps (owner, group, permission bits), and a folder that takes no
# new file (the icon is written in place). The old files here are not icons, so --force lets the
# program replace them.
set -uo pipefail
cli=$1
. "$(dirname "$0")/preamble.sh"
chmod 755 "$work"  # the ordinary user of the permission cases must reach its files

/usr/bin/python3 - <<'PY'
import struct, zlib
from PIL import Image, ImageDraw
picture = Image.new("RGBA", (200, 150), (0, 0, 0, 0))
ImageDraw.Draw(picture).ellipse((10, 10, 190, 140), fill=(200, 40, 40, 255))
picture.save("source.png")

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
header = struct.pack(">IIBBBBB", 100000, 100000, 8, 6, 0, 0, 0)
with open("absurd.png", "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
              chunk(b"IDAT", zlib.compress(b"\0" * 4000)) + chunk(b"IEND", b""))

# The same lie in the other formats: a small picture whose header claims the largest size.
import io
def saved(picture, kind, **options):
    buffer = io.BytesIO()
    picture.save(buffer, kind, **options)
    return bytearray(buffer.getvalue())
jpeg = saved(Image.new("RGB", (16, 16), (9, 99, 199)), "JPEG")
at = jpeg.index(b"\xff\xc0")
jpeg[at + 5:at + 9] = struct.pack(">HH", 60000, 60000)
webp = saved(Image.new("RGBA", (16, 16), (9, 99, 199, 99)), "WEBP", lossless=True)
webp[21:25] = struct.pack("<I", 16382 | 16382 << 14 | 1 << 28)
gif = saved(Image.new("P", (16, 16)), "GIF")
gif[6:10] = struct.pack("<HH", 65535, 65535)
for name, data in (("absurd.jpg", jpeg), ("absurd.webp", webp), ("absurd.gif", gif)):
    with open(name, "wb") as out:
        out.write(data)
PY

# Runs the program; sets status, err.
run() {
  "$@" >out.txt 2>err.txt
  status=$?
  err=$(cat err.txt)
}
expect_failure() {  # what, text the message must hold
  [ "$status" -eq 1 ] || fail "$1: exit status $status, not 1"
  grep -qF -- "$2" err.txt || fail "$1: the message lacks '$2': $err"
}
no_temporary_files() {  # folder
  if ls -A "$1" | grep '\.tmp$' >/dev/null; then fail "a temporary file was left in $1"; fi
}

# 1. The disk fills part-way through the write: the system refuses bytes past the first 1 KiB.
printf 'OLD ICON' > old.ico
run bash -c "trap '' XFSZ; ulimit -f 1; exec '$cli' --force source.png old.ico"
expect_failure "full disk" "无法写入图标文件"
[ "$(cat old.ico)" = "OLD ICON" ] || fail "full disk: the old icon changed"
no_temporary_files .

# 2. Permissions, as an ordinary user.
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  mkdir own locked
  cp source.png own/ && printf 'OLD' > own/readonly.ico && chmod 444 own/readonly.ico
  mkdir own/folder.ico
  chown -R 65534:65534 own
  cp source.png unreadable.png && chmod 000 unreadable.png

  run "${as_user[@]}" "$cli" own/source.png own/readonly.ico
  expect_failure "read-only target" "只读"
  [ "$(cat own/readonly.ico)" = "OLD" ] || fail "read-only target: it changed"
  run "${as_user[@]}" "$cli" own/source.png locked/app.ico
  expect_failure "unwritable folder" "locked/app.ico"
  [ ! -e locked/app.ico ] || fail "unwritable folder: a file appeared"
  # Told before the picture is read: the picture that does not exist is not what it names.
  run "${as_user[@]}" "$cli" own/nowhere.png locked/app.ico
  expect_failure "unwritable folder, before reading" "无法写入图标文件“locked/app.ico”：无法在文件夹中新建文件（没有访问权限）"
  run "${as_user[@]}" "$cli" own/source.png own/missing/app.ico
  expect_failure "missing folder" "不存在"
  [ ! -e own/missing ] || fail "missing folder: it was created"
  run "${as_user[@]}" "$cli" own/source.png own/folder.ico
  expect_failure "folder as target" "文件夹"
  run "${as_user[@]}" "$cli" unreadable.png own/app.ico
  expect_failure "unreadable source" "无法读取图片文件“unreadable.png”：没有访问权限"
  [ ! -e own/app.ico ] || fail "unreadable source: an icon appeared"
  no_temporary_files own
  run "${as_user[@]}" "$cli" own/source.png own/fine.ico
  [ "$status" -eq 0 ] || fail "an ordinary user could not write into its own folder: $err"

  # A folder that takes no new file, holding an icon the user may write: written in place, the
  # same file; when that fails part-way (a file-size limit), the old bytes are written back.
  mkdir shared && printf 'OLD ICON' > shared/app.ico && chown 65534:65534 shared/app.ico
  inode=$(stat -c %i shared/app.ico)
  run "${as_user[@]}" "$cli" --force own/source.png shared/app.ico
  [ "$status" -eq 0 ] || fail "in place: exit status $status: $err"
  [ "$(head -c 4 shared/app.ico | od -An -tx1 | tr -d ' ')" = 00000100 ] ||
    fail "in place: no icon was written"
  printf 'OLD ICON' > shared/app.ico
  run bash -c "trap '' XFSZ; ulimit -f 1; exec ${as_user[*]} '$cli' --force own/source.png shared/app.ico"
  expect_failure "in place, full disk" "文件超出了系统允许的大小"
  [ "$(cat shared/app.ico)" = "OLD ICON" ] || fail "in place, full disk: the old bytes are gone"
  [ "$(stat -c %i shared/app.ico)" = "$inode" ] || fail "in place: the file was replaced"
  chmod 200 shared/app.ico
  run "${as_user[@]}" "$cli" own/source.png shared/app.ico
  expect_failure "unreadable, not known to be an icon" "不是图标文件"
  run "${as_user[@]}" "$cli" --force own/source.png shared/app.ico
  expect_failure "in place, unreadable" "原文件无法读取"
  [ "$(ls -A shared)" = app.ico ] || fail "in place: stray files in shared/: $(ls -A shared)"
else
  echo "not root: the ordinary-user cases run as this user only"
fi

# 3. Targets that are not regular files get the bytes and stay what they are; '-' is standard
#    input as the source and standard output as the output; a replaced file keeps its owner,
#    group and permission bits.
"$cli" source.png reference.ico >/dev/null || fail "no reference icon"
if [ "$(id -u)" -eq 0 ]; then
  run "$cli" source.png /dev/null
  [ "$status" -eq 0 ] || fail "/dev/null: exit status $status: $err"
  if [ ! -c /dev/null ]; then
    rm -f /dev/null && mknod -m 666 /dev/null c 1 3
    fail "/dev/null was replaced by a regular file"
  fi
  printf 'OLD' > owned.ico && chown 65534:65534 owned.ico && chmod 640 owned.ico
  run "$cli" --force source.png owned.ico
  [ "$status" -eq 0 ] || fail "owned icon: exit status $status: $err"
  [ "$(stat -c '%u:%g %a' owned.ico)" = "65534:65534 640" ] ||
    fail "owned icon: became $(stat -c '%u:%g %a' owned.ico)"
fi
mkfifo pipe.ico
cat pipe.ico > from-pipe.ico &
reader=$!
run "$cli" source.png pipe.ico
wait "$reader"
[ "$status" -eq 0 ] || fail "FIFO: exit status $status: $err"
[ -p pipe.ico ] || fail "the FIFO was replaced"
cmp -s from-pipe.ico reference.ico || fail "the FIFO's reader did not get the icon"
# /dev/stdout leads through /proc to a pipe that has no name to replace.
"$cli" source.png /dev/stdout 2>err.txt | head -c "$(stat -c %s reference.ico)" > via-link.ico
cmp -s via-link.ico reference.ico || fail "/dev/stdout: $(cat err.txt)"
run bash -c "exec '$cli' - from-input.ico < source.png"
[ "$status" -eq 0 ] || fail "standard input: exit status $status: $err"
cmp -s from-input.ico reference.ico || fail "standard input: another icon"
cp source.png self.png
run bash -c "exec '$cli' - self.png < self.png"
expect_failure "standard input read from the output itself" "标准输入读的就是这个文件"
cmp -s self.png source.png || fail "standard input read from the output itself: it changed"
# Standard output opened on the source itself, without truncating it: read and write, append,
# and the same with the picture from standard input.
for redirection in "1<>self.png" ">>self.png" "<self.png 1<>self.png"; do
  case $redirection in "<"*) input=- ;; *) input=self.png ;; esac
  run bash -c "exec '$cli' $input - $redirection"
  expect_failure "standard output on the source ($redirection)" "写入会毁掉源图片"
  cmp -s self.png source.png || fail "standard output on the source ($redirection): it changed"
done
{ sleep 0.5; "$cli" source.png - 2>err.txt; echo $? > status.txt; } | true
status=$(cat status.txt) err=$(cat err.txt)
expect_failure "closed pipe" "无法把图标写到标准输出"
no_temporary_files .

# 4. A header claiming an absurd size fails at once, well inside 300 MiB, in every format whose
#    reader this build has. (Memory that runs out part-way has a test of its own.) The
#    sanitizers' shadow memory does not fit under such a limit, so instrumented builds skip this.
if instrumented "$cli"; then
  echo "instrumented build: memory limit skipped"
else
  run bash -c "ulimit -v $((300 * 1024)); exec '$cli' absurd.png absurd.ico"
  expect_failure "absurd header" "100000×100000"
  for case in jpg:JPEG:60000×60000 webp:WebP:16383×16383 gif:GIF:65535×65535; do
    IFS=: read -r suffix format size <<< "$case"
    "$cli" --help | grep "$format" >/dev/null || continue
    run bash -c "ulimit -v $((300 * 1024)); exec '$cli' absurd.$suffix absurd.ico"
    expect_failure "absurd $format header" "$size"
  done
fi

[ "$failures" -eq 0 ] || exit 1
echo "every fault handled"
