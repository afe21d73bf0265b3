#!/usr/bin/env bash
# Faults veskaro-cli must survive with exit 1, a message, and the old icon untouched: a disk that
# fills part-way, targets and sources an ordinary user may not write or read, too little memory,
# and a header that claims an absurd size.
set -uo pipefail
cli=$1
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

/usr/bin/python3 - <<'PY'
import struct, zlib
from PIL import Image, ImageDraw
picture = Image.new("RGBA", (200, 150), (0, 0, 0, 0))
ImageDraw.Draw(picture).ellipse((10, 10, 190, 140), fill=(200, 40, 40, 255))
picture.save("source.png")
Image.new("RGBA", (8000, 8000), (20, 120, 200, 255)).save("huge.png", compress_level=9)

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
run bash -c "trap '' XFSZ; ulimit -f 1; exec '$cli' source.png old.ico"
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
  run "${as_user[@]}" "$cli" own/source.png own/missing/app.ico
  expect_failure "missing folder" "不存在"
  [ ! -e own/missing ] || fail "missing folder: it was created"
  run "${as_user[@]}" "$cli" own/source.png own/folder.ico
  expect_failure "folder as target" "文件夹"
  run "${as_user[@]}" "$cli" unreadable.png own/app.ico
  expect_failure "unreadable source" "unreadable.png"
  [ ! -e own/app.ico ] || fail "unreadable source: an icon appeared"
  no_temporary_files own
  run "${as_user[@]}" "$cli" own/source.png own/fine.ico
  [ "$status" -eq 0 ] || fail "an ordinary user could not write into its own folder: $err"
else
  echo "not root: the ordinary-user cases run as this user only"
fi

# 3. Too little memory (an address-space limit), from starving to enough: every run ends with an
#    icon or with exit 1 and a message, never by a signal. The sanitizers' shadow memory does not
#    fit under such limits, so instrumented builds skip this part.
if ldd "$cli" | grep -E 'lib[at]san' >/dev/null; then
  echo "instrumented build: memory limits skipped"
else
  clean_failures=0
  for mib in 16 20 24 32 48 64 128 256; do
    rm -f huge.ico
    run bash -c "ulimit -v $((mib * 1024)); exec '$cli' huge.png huge.ico"
    case $status in
      0) [ -s huge.ico ] || fail "$mib MiB: success without an icon" ;;
      1) [ -n "$err" ] || fail "$mib MiB: exit 1 without a message"
         [ ! -e huge.ico ] || fail "$mib MiB: a failed run left an icon"
         clean_failures=$((clean_failures + 1)) ;;
      *) fail "$mib MiB: exit status $status: $err" ;;
    esac
    echo "$mib MiB: exit $status ${err:+($err)}"
  done
  [ "$clean_failures" -gt 0 ] || fail "no limit was tight enough to fail"

  # 4. A header claiming an absurd size fails at once, well inside 300 MiB, in every format
  #    whose reader this build has.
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
