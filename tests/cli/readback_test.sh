#!/usr/bin/env bash
# Writes icons from pictures of several layouts with veskaro-cli and reads them back with
# Pillow, icotool and ImageMagick, which share no code with ours; and the sets with 256 pixels,
# whose directory says 0 for 256, made from one picture and from several at once.
set -euo pipefail
cli=$1
. "$(dirname "$0")/preamble.sh"

/usr/bin/python3 - <<'PY'
from PIL import Image, ImageDraw
base = Image.new("RGBA", (173, 97), (0, 0, 0, 0))
ImageDraw.Draw(base).ellipse((10, 5, 160, 90), fill=(30, 140, 220, 255))
base.save("rgba.png")
base.convert("RGB").save("rgb.png")
base.convert("L").save("grey.png")
base.convert("LA").save("grey alpha.png")
base.convert("P").save("palette.png", transparency=0)
base.save("interlaced.png")  # Pillow writes no Adam7; ImageMagick below does
PY
convert rgba.png -interlace PNG -depth 16 "interlaced 16.png"

for source in *.png; do
  "$cli" "$source" >/dev/null
  icon="${source%.png}.ico"
  icotool -l "$icon" | grep -c -- '--bit-depth=32' | grep -qx 5
  [ "$(identify -format '%wx%h ' "$icon")" = '16x16 32x32 48x48 64x64 128x128 ' ]
  /usr/bin/python3 - "$icon" <<'PY'
import sys
from PIL import Image
icon = Image.open(sys.argv[1])
sizes = sorted(icon.ico.sizes())
assert sizes == [(16, 16), (32, 32), (48, 48), (64, 64), (128, 128)], sizes
for size in sizes:
    image = icon.ico.getimage(size)
    assert image.size == size and image.mode == "RGBA", (size, image.mode)
PY
done

# The sets by name: every reader finds each size, 256×256 included, as an RGBA picture of it.
check_set() {  # icon, sizes as "16 32 ..."
  local icon=$1 sizes=$2 listing
  listing=$(icotool -l "$icon")
  [ "$(grep -c -- '--bit-depth=32' <<< "$listing")" -eq "$(wc -w <<< "$sizes")" ]
  for size in $sizes; do grep -q -- "--width=$size --height=$size" <<< "$listing"; done
  [ "$(identify -format '%w ' "$icon")" = "$sizes " ]
  /usr/bin/python3 - "$icon" $sizes <<'PY'
import sys
from PIL import Image
icon = Image.open(sys.argv[1])
wanted = sorted((int(s), int(s)) for s in sys.argv[2:])
assert sorted(icon.ico.sizes()) == wanted, icon.ico.sizes()
for size in wanted:
    image = icon.ico.getimage(size)
    assert image.size == size and image.mode == "RGBA", (size, image.mode)
PY
}
"$cli" rgba.png with-256.ico --sizes with-256 >/dev/null
check_set with-256.ico "16 32 48 64 128 256"
mkdir set
"$cli" -d set --sizes windows rgba.png palette.png "interlaced 16.png" >/dev/null
for icon in set/*.ico; do check_set "$icon" "16 20 24 32 40 48 64 96 128 256"; done
echo "read back: $(ls *.ico set/*.ico | wc -l) icons"
