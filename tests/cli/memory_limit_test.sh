#!/usr/bin/env bash
# Memory running out at any point of a job: veskaro-cli run under address-space limits, from too
# little to start at all up past the first limit where the job succeeds, in small steps near it, for
# pictures of every format the build reads. Every run ends with an icon, or with exit 1, a message
# that says memory ran out, and no file; never with a signal. The sweep starts where the program
# can start at all: below that the system's dynamic loader refuses to load it, before any of its
# code runs.
# Usage: memory_limit_test.sh VESKARO_CLI [GROUP | --list]
set -uo pipefail
cli=$(realpath "$1")
group=${2:-}
. "$(dirname "$0")/preamble.sh"

# Makes the pictures named.
make_fixtures() {  # picture...
  /usr/bin/python3 - "$@" <<'PY'
import os, subprocess, sys
from PIL import Image, ImageDraw

def small(name):
    picture = Image.new("RGBA", (300, 200), (0, 0, 0, 0))
    ImageDraw.Draw(picture).ellipse((10, 10, 290, 190), fill=(200, 40, 40, 200))
    picture.save(name)

def turned():
    exif = Image.Exif()
    exif[0x0112] = 6  # the orientation: turned 90° clockwise to be upright
    return exif.tobytes()

def interlaced(name):  # Pillow writes no interlaced PNG; ImageMagick does.
    Image.new("LA", (2000, 1500), (90, 160)).save("flat.png")
    subprocess.run(["convert", "flat.png", "-interlace", "PNG", name], check=True)

# A vector logo, which the helper process draws under the same limit (it never raises one): where
# memory runs short there, while its libraries are loaded, in their initialisation or in the
# drawing, the message says so too.
LOGO = """<svg xmlns="http://www.w3.org/2000/svg" width="512" height="512"><defs><radialGradient id="g">
<stop offset="0" stop-color="#fff"/><stop offset="1" stop-color="#29b"/></radialGradient></defs>
<circle cx="256" cy="256" r="240" fill="url(#g)"/><path d="M140 380 L256 100 L372 380 Z"
fill="#e74c3c" stroke="#fff" stroke-width="12"/></svg>
"""

fixtures = {
    "small.png": small,
    "large.png": lambda name: Image.new("RGBA", (8000, 8000), (20, 120, 200, 255)).save(
        name, compress_level=9),
    "interlaced.png": interlaced,
    "photo.jpg": lambda name: Image.new("RGB", (3000, 2000), (200, 100, 50)).save(
        name, quality=90),
    "logo.svg": lambda name: open(name, "w").write(LOGO),
    # Pictures their readers keep whole: libjpeg's coefficients of a progressive picture, and a
    # CMYK photo held to be turned upright by its EXIF orientation.
    "progressive.jpg": lambda name: Image.new("RGB", (8192, 8192), (200, 100, 50)).save(
        name, quality=90, progressive=True),
    "turned-cmyk.jpg": lambda name: Image.new("CMYK", (8192, 6144), (10, 100, 50, 0)).save(
        name, quality=90, exif=turned()),
}
for name in sys.argv[1:]:
    if not os.path.exists(name):
        fixtures[name](name)
PY
}

# The lowest limit under which the program starts at all, in steps of 64 KiB.
find_start_floor() {
  start_floor=1024
  until (ulimit -v "$start_floor"; exec "$cli" --version) >/dev/null 2>&1; do
    start_floor=$((start_floor + 64))
  done
  echo "the program starts under $start_floor KiB"
}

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

# Runs from `from` KiB up in steps of `step` KiB until the job succeeds; sets kib to that limit.
climb() {  # picture from step
  kib=$2
  until run_under "$1" "$kib"; [ "$status" -eq 0 ] || [ "$kib" -gt $((1024 * 1024)) ]; do
    runs=$((runs + 1))
    kib=$((kib + $3))
  done
  runs=$((runs + 1))
}

# Whether this build reads the picture's format: a photo and a vector logo only where it does.
reads() {  # picture
  local help format
  case $1 in
    *.jpg) format=JPEG ;;
    *.svg) format=SVG ;;
    *) return 0 ;;
  esac
  # (grep reads a text held whole: with pipefail, a grep -q that stops at its match would fail a
  # writer still writing.)
  help=$("$cli" --help)
  grep -q "$format" <<<"$help"
}

# Where the first success on a picture is kept for the groups after its climb: in a folder the
# test runner gives, where the climb and the steps beyond it run as tests of their own, or else in
# the scratch folder.
climbs=${VESKARO_MEMORY_CLIMBS:-$work/climbs}

checked=0
check_row() {  # "picture|first-last of the steps beyond its first success, or none"
  local picture steps first last step first_success kept
  IFS='|' read -r picture steps <<<"$1"
  if ! reads "$picture"; then
    echo "$picture: this build does not read its format; skipped"
    return
  fi
  runs=0
  kept=$climbs/$picture
  if [ "$steps" != none ] && [ "$kept" -nt "$cli" ]; then
    first_success=$(cat "$kept")
    echo "$picture: first success under $first_success KiB, as the climb to it found"
  else
    [ -n "${start_floor:-}" ] || find_start_floor
    # In jumps of 8 MiB up to a first success, from one jump below it in steps of 1 MiB, and
    # from one step below that in steps of 32 KiB up to the first success at that grain...
    climb "$picture" "$start_floor" 8192
    climb "$picture" $((kib > start_floor + 8192 ? kib - 8192 : start_floor)) 1024
    climb "$picture" $((kib > start_floor + 1024 ? kib - 1024 : start_floor)) 32
    first_success=$kib
    mkdir -p "$climbs" && echo "$first_success" > "$kept"
  fi
  # ... and a little beyond it, in 16 steps of 96 KiB, where the job may still run short at a
  # later step.
  if [ "$steps" != none ]; then
    first=${steps%-*} last=${steps#*-}
    for step in $(seq "$first" "$last"); do
      run_under "$picture" $((first_success + step * 96))
      runs=$((runs + 1))
    done
  fi
  echo "$picture: $runs runs, first success under $first_success KiB, steps $steps beyond it"
  checked=$((checked + 1))
}

# A set under a limit: every picture fits alone but not all of them at once, or more pictures are
# asked at once than threads and memory allow. Every picture is made, each in its own line, exit 0,
# and no line names no picture.
check_set_row() {  # "KiB|pictures at once|picture|copies"
  local kib jobs picture copies k made
  IFS='|' read -r kib jobs picture copies <<<"$1"
  if ! reads "$picture"; then
    echo "$picture: this build does not read its format; skipped"
    return
  fi
  rm -rf set && mkdir -p set/out
  for k in $(seq "$copies"); do ln "$picture" "set/$k-$picture"; done
  (ulimit -v "$kib"; exec "$cli" -j "$jobs" -d set/out set/*-"$picture") >out.txt 2>err.txt
  status=$?
  made=$(grep -c '^已生成 ' out.txt)
  # On standard error, only notes that name their picture (a picture that is not square).
  [ "$status" -eq 0 ] && [ "$made" -eq "$copies" ] && ! grep -qv "^注意：set/[0-9]*-$picture：" err.txt ||
    fail "$copies × $picture at -j $jobs under $kib KiB: exit $status, $made made: $(head -3 err.txt)"
  echo "$copies × $picture at -j $jobs under $kib KiB: $made made"
  checked=$((checked + 1))
}
sets() {
  local rows=(
    "524288|3|progressive.jpg|3"
    "524288|4|turned-cmyk.jpg|4"
    "1572864|64|small.png|400"
    "1572864|256|small.png|400"
  ) row
  make_fixtures $(printf '%s\n' "${rows[@]}" | cut -d'|' -f3 | sort -u)
  for row in "${rows[@]}"; do check_set_row "$row"; done
}

# The tables: in each row a picture and which of the 16 steps beyond its first success it takes.
# Every run that succeeds on the large picture takes more than a second, so its climb and its
# steps are groups of their own; tests/CMakeLists.txt runs the climb first.
pictures=(
  "small.png|1-16"
  "interlaced.png|1-16"
)
photo=("photo.jpg|1-16")
logo=("logo.svg|1-16")
large_climb=("large.png|none")
large_steps_1_2=("large.png|1-2")
large_steps_3_4=("large.png|3-4")
large_steps_5_6=("large.png|5-6")
large_steps_7_8=("large.png|7-8")
large_steps_9_10=("large.png|9-10")
large_steps_11_12=("large.png|11-12")
large_steps_13_14=("large.png|13-14")
large_steps_15_16=("large.png|15-16")

if [ "$group" != --list ] && instrumented "$cli"; then
  echo "instrumented build: its shadow memory does not fit under such limits; skipped"
  exit 0
fi
run_groups "$group" pictures photo logo sets large_climb large_steps_1_2 large_steps_3_4 \
  large_steps_5_6 large_steps_7_8 large_steps_9_10 large_steps_11_12 large_steps_13_14 \
  large_steps_15_16
[ "$failures" -eq 0 ] || exit 1
[ "$checked" -gt 0 ] || exit 77  # every picture of the group is of a format this build lacks
echo "every limit ended with an icon or the memory message"
