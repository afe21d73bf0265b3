#!/usr/bin/env bash
# Writes icons from pictures of several layouts with veskaro-cli and reads them back with
# Pillow, icotool and ImageMagick, which share no code with ours.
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
echo "read back: $(ls *.ico | wc -l) icons"
