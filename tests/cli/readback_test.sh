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

# Old icons as the picture: one Pillow writes (PNG entries, and 32-bit BMP entries) and one with
# BMP entries of every depth made here. The entries at the new icon's sizes come out as Pillow
# reads them from the old icon; 64 and 128, which they lack, are made from the largest.
/usr/bin/python3 - <<'PY'
import struct
from PIL import Image, ImageDraw
art = Image.new("RGBA", (256, 256), (0, 0, 0, 0))
ImageDraw.Draw(art).ellipse((20, 20, 236, 236), fill=(220, 60, 30, 200), outline=(0, 0, 0, 255))
art.save("pillow png.ico", sizes=[(16, 16), (32, 32), (48, 48), (256, 256)])
art.save("pillow bmp.ico", sizes=[(16, 16), (32, 32), (48, 48), (256, 256)], bitmap_format="bmp")

def bmp(bits, side):  # a BMP entry: palette or colours from the place, every fifth pixel masked
    colours = 1 << bits if bits <= 8 else 0
    palette = b"".join(bytes([(i * 91) % 256, 255 - i * 11 % 256, (i * 37 + 5) % 256, 0])
                       for i in range(colours))
    row_bytes = (side * bits + 31) // 32 * 4
    mask_bytes = (side + 31) // 32 * 4
    rows, mask = b"", b""
    for y in reversed(range(side)):
        bits_row, row, mask_row = 0, bytearray(), bytearray(mask_bytes)
        for x in range(side):
            if (x + y) % 5 == 0:
                mask_row[x // 8] |= 0x80 >> (x % 8)
            if bits <= 8:
                bits_row = bits_row << bits | (x * 3 + y * 5) % colours
            else:
                row += bytes([x ^ y, y * 29 % 256, x * 17 % 256]) + (bytes([x * 8 % 256 + 7]) if bits == 32 else b"")
        if bits <= 8:
            total = side * bits
            bits_row <<= (-total) % 8
            row = bytearray(bits_row.to_bytes((total + 7) // 8, "big"))
        rows += bytes(row) + bytes(row_bytes - len(row))
        mask += bytes(mask_row)
    header = struct.pack("<IiiHHIIiiII", 40, side, 2 * side, 1, bits, 0, 0, 0, 0, 0, 0)
    return header + palette + rows + mask

entries = [(1, 16), (32, 64), (4, 20), (8, 32), (24, 48)]  # in no order of size
directory = struct.pack("<HHH", 0, 1, len(entries))
offset = 6 + 16 * len(entries)
datas = [bmp(bits, side) for bits, side in entries]
for (bits, side), data in zip(entries, datas):
    colours = 1 << bits if bits < 8 else 0
    directory += struct.pack("<BBBBHHII", side, side, colours, 0, 1, bits, len(data), offset)
    offset += len(data)
open("every depth.ico", "wb").write(directory + b"".join(datas))
PY
check_kept() {  # old icon, new icon, kept sizes...
  /usr/bin/python3 - "$@" <<'PY'
import sys
from PIL import Image
old, new = Image.open(sys.argv[1]), Image.open(sys.argv[2])
for side in map(int, sys.argv[3:]):
    a = old.ico.getimage((side, side)).convert("RGBA")
    b = new.ico.getimage((side, side)).convert("RGBA")
    # Pillow reads the mask of an entry of 24 bits or fewer as alpha; pixels that cannot be seen
    # may differ in colour.
    pa = [p if p[3] else (0, 0, 0, 0) for p in a.getdata()]
    pb = [p if p[3] else (0, 0, 0, 0) for p in b.getdata()]
    assert pa == pb, (sys.argv[1], side)
PY
}
"$cli" "pillow png.ico" "remade png.ico" >/dev/null
check_kept "pillow png.ico" "remade png.ico" 16 32 48
"$cli" "pillow bmp.ico" "remade bmp.ico" --sizes with-256 >/dev/null
check_kept "pillow bmp.ico" "remade bmp.ico" 16 32 48 256
check_set "remade bmp.ico" "16 32 48 64 128 256"
"$cli" "every depth.ico" "remade depths.ico" --sizes 16,20,24,32,48,64,128 >/dev/null
check_kept "every depth.ico" "remade depths.ico" 16 20 32 48 64
[ "$(identify -format '%wx%h ' "remade depths.ico")" = '16x16 20x20 24x24 32x32 48x48 64x64 128x128 ' ]

# The classic layout: the sizes below 256 as 32-bit BMP, 256 as PNG, read alike by every reader.
"$cli" rgba.png classic.ico --sizes with-256 --layout classic >/dev/null
"$cli" rgba.png png.ico --sizes with-256 >/dev/null
check_set classic.ico "16 32 48 64 128 256"
mkdir classic-parts png-parts
icotool -x -o classic-parts classic.ico
icotool -x -o png-parts png.ico
for k in 0 1 2 3 4 5; do
  convert "classic.ico[$k]" "classic-parts/magick-$k.png"
  convert "png.ico[$k]" "png-parts/magick-$k.png"
done
/usr/bin/python3 - <<'PY'
import struct
from PIL import Image
data = open("classic.ico", "rb").read()
count = struct.unpack_from("<H", data, 4)[0]
for k in range(count):
    width, _, _, _, _, bits, length, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * k)
    png = data[offset:offset + 8] == b"\x89PNG\r\n\x1a\n"
    assert png == (width == 0), (k, width)
    if not png:
        header, w, h, planes, depth = struct.unpack_from("<IiiHH", data, offset)
        assert (header, w, h, depth) == (40, width, 2 * width, 32), (header, w, h, depth)
def seen(image):  # the pixels, those that cannot be seen all alike
    return [p if p[3] else (0, 0, 0, 0) for p in image.convert("RGBA").getdata()]
classic, png = Image.open("classic.ico"), Image.open("png.ico")
for size in png.ico.sizes():
    assert seen(classic.ico.getimage(size)) == seen(png.ico.getimage(size)), size
# icotool's and ImageMagick's readings of each entry.
import glob, os
parts = sorted(os.path.basename(p) for p in glob.glob("png-parts/*.png"))
assert len(parts) == 12, parts
for part in parts:
    other = part.replace("png_", "classic_")
    assert seen(Image.open("png-parts/" + part)) == seen(Image.open("classic-parts/" + other)), part
PY
echo "old icons remade and the classic layout read back"
