#!/usr/bin/env bash
# Memory running out at any point of a job: veskaro-cli run under address-space limits, from too
# little to start at all up past the first limit where the job succeeds, in small steps near it, for
# pictures of every format the build reads. Every run ends with an icon, or with exit 1, a message
# that says memory ran out, and no file; never with a signal. The sweep starts where the program
# can start at all: below that the system's dynamic loader refuses to load it, before any of its
# code runs.
set -uo pipefail
cli=$(realpath "$1")
. "$(dirname "$0")/preamble.sh"
if instrumented "$cli"; then
  echo "instrumented build: its shadow memory does not fit under such limits; skipped"
  exit 0
fi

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

pictures=(small.png large.png interlaced.png)
# (grep reads a text held whole: with pipefail, a grep -q that stops at its match would fail a
# writer still writing.)
help=$("$cli" --help)
# The other formats this build reads: a photo, and a vector logo, which the helper process draws
# under the same limit (it never raises one): where memory runs short there, while its libraries
# are loaded, in their initialisation or in the drawing, the message says so too.
if grep -q JPEG <<<"$help"; then
  /usr/bin/python3 -c "from PIL import Image; Image.new('RGB', (3000, 2000), (200, 100, 50)).save('photo.jpg', quality=90)"
  pictures+=(photo.jpg)
fi
if grep -q SVG <<<"$help"; then
  cat > logo.svg <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="512" height="512"><defs><radialGradient id="g">
<stop offset="0" stop-color="#fff"/><stop offset="1" stop-color="#29b"/></radialGradient></defs>
<circle cx="256" cy="256" r="240" fill="url(#g)"/><path d="M140 380 L256 100 L372 380 Z"
fill="#e74c3c" stroke="#fff" stroke-width="12"/></svg>
SVG
  pictures+=(logo.svg)
fi

# Runs from `from` KiB up in steps of `step` KiB until the job succeeds; sets kib to that limit.
climb() {  # picture from step
  kib=$2
  until run_under "$1" "$kib"; [ "$status" -eq 0 ] || [ "$kib" -gt $((1024 * 1024)) ]; do
    runs=$((runs + 1))
    kib=$((kib + $3))
  done
  runs=$((runs + 1))
}

for picture in "${pictures[@]}"; do
  runs=0
  # In jumps of 8 MiB up to a first success, from one jump below it in steps of 1 MiB, and from
  # one step below that in steps of 32 KiB up to the first success at that grain...
  climb "$picture" "$start_floor" 8192
  climb "$picture" $((kib > start_floor + 8192 ? kib - 8192 : start_floor)) 1024
  climb "$picture" $((kib > start_floor + 1024 ? kib - 1024 : start_floor)) 32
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
