#!/usr/bin/env bash
# Memory running out at any point of a job: veskaro-cli run under address-space limits in small
# steps, from too little to start at all up past the first limit where the job succeeds. Every run
# ends with an icon, or with exit 1, a message that says memory ran out, and no file; never with a
# signal. The sweep starts where the program can start at all: below that the system's dynamic
# loader refuses to load it, before any of its code runs.
set -uo pipefail
cli=$(realpath "$1")
if ldd "$cli" | grep -E 'lib[at]san' >/dev/null; then
  echo "instrumented build: its shadow memory does not fit under such limits; skipped"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

/usr/bin/python3 - <<'PY'
from PIL import Image, ImageDraw
small = Image.new("RGBA", (300, 200), (0, 0, 0, 0))
ImageDraw.Draw(small).ellipse((10, 10, 290, 190), fill=(200, 40, 40, 200))
small.save("small.png")
Image.new("RGBA", (8000, 8000), (20, 120, 200, 255)).save("large.png", compress_level=9)
Image.new("LA", (2000, 1500), (90, 160)).save("flat.png")
PY
# Pillow writes no interlaced PNG; ImageMagick does.
convert flat.png -interlace PNG interlaced.png

# The lowest limit under which the program starts at all, in steps of 64 KiB.
start_floor=1024
until (ulimit -v "$start_floor"; exec "$cli" --version) >/dev/null 2>&1; do
  start_floor=$((start_floor + 64))
done
echo "the program starts under $start_floor KiB"

# One run under `kib` KiB; sets status and err and checks the outcome.
run_under() {  # picture kib
  rm -f out.ico
  (ulimit -v "$2"; exec "$cli" "$1" out.ico) >/dev/null 2>err.txt
  status=$?
  err=$(cat err.txt)
  case $status in
    0) [ -s out.ico ] || fail "$1 under $2 KiB: success without an icon" ;;
    1) grep -qF "内存不足" err.txt || fail "$1 under $2 KiB: exit 1 without the memory message: $err"
       [ ! -e out.ico ] || fail "$1 under $2 KiB: a failed run left an icon" ;;
    *) fail "$1 under $2 KiB: exit status $status: $err" ;;
  esac
}

for picture in small.png large.png interlaced.png; do
  runs=0
  kib=$start_floor
  # In 64 KiB steps up to the first success...
  while [ "$kib" -le $((1024 * 1024)) ]; do
    run_under "$picture" "$kib"
    runs=$((runs + 1))
    [ "$status" -eq 0 ] && break
    kib=$((kib + 64))
  done
  first_success=$kib
  # ... and a little beyond it, where the job may still run short at a later step.
  for step in $(seq 1 16); do
    run_under "$picture" $((first_success + step * 96))
    runs=$((runs + 1))
  done
  echo "$picture: $runs runs, first success under $first_success KiB"
done

[ "$failures" -eq 0 ] || exit 1
echo "every limit ended with an icon or the memory message"
