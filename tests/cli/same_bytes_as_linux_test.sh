#!/usr/bin/env bash
# veskaro-cli.exe under wine and the Linux build's veskaro-cli make the same icon, byte for byte,
# from pictures of every layout, noise and smooth shades, under Chinese, blank and emoji names,
# and from every other raster format: JPEG (baseline, progressive, grey, CMYK), WebP (lossy,
# lossless, with alpha, animated), GIF (transparent, interlaced, animated), each EXIF orientation
# of JPEG and WebP, and ICC profiles in PNG, JPEG and WebP; the sets of sizes with 256, pictures
# drawn for one size, and a set of pictures made side by side; the classic layout, entries with no
# visible pixel, and old icons remade. SVG documents without text, where the Windows build draws
# SVG (SVG is "svg"), give the Linux build's icons too, a picture they embed included; a document
# with text draws with the fonts Windows has; a build that draws no SVG refuses one with the
# message that says so. Then Windows' own readers, user32 and WIC, read every size of the sets
# back, pixel for pixel, and draw the invisible entries transparent (READBACK_EXE).
# Exits with 77 (skipped) when the Linux program has not been built.
# Usage: same_bytes_as_linux_test.sh LINUX_CLI WINE_RUN CLI_EXE READBACK_EXE svg|no-svg
set -euo pipefail
linux_cli=$1
wine_run=$2
windows_cli=$3
readback=$4
svg=$5
if [ ! -x "$linux_cli" ]; then
  echo "no Linux build to compare with at $linux_cli (cmake --preset default first)"
  exit 77
fi
. "$(dirname "$0")/preamble.sh"

/usr/bin/python3 - <<'PY'
import random
from PIL import Image, ImageDraw
random.seed(11)
noise = Image.frombytes("RGBA", (301, 203), bytes(random.getrandbits(8) for _ in range(301 * 203 * 4)))
noise.save("噪声 图片.png")
shades = Image.new("RGBA", (1000, 700))
shades.putdata([(x * 255 // 999, y * 255 // 699, (x + y) % 256, 255 - x * 255 // 999)
                for y in range(700) for x in range(1000)])
shades.save("渐变 😀.png")
logo = Image.new("RGBA", (173, 97), (0, 0, 0, 0))
ImageDraw.Draw(logo).ellipse((10, 5, 160, 90), fill=(30, 140, 220, 255))
logo.save("logo.png")
logo.convert("RGB").save("rgb 颜色.png")
logo.convert("LA").save("grey alpha.png")
logo.convert("P").save("调色板.png", transparency=0)
noise.resize((3, 2000)).save("tall 3x2000.png")
noise.crop((0, 0, 24, 24)).save("手绘 24.png")
# Nothing to see: every entry has alpha 0 everywhere.
Image.new("RGBA", (64, 64), (200, 10, 10, 0)).save("invisible.png")
# An old icon as icon makers leave them, of PNG and 32-bit BMP entries.
logo.resize((64, 64)).save("old png.ico", sizes=[(16, 16), (32, 32), (64, 64)])
logo.resize((48, 48)).save("old bmp.ico", sizes=[(16, 16), (24, 24), (48, 48)], bitmap_format="bmp")

# An ICC v2 profile with Adobe RGB (1998)'s primaries and a gamma of 2.2: a wide-gamut source
# that must be converted to sRGB.
import struct
def s15(v):
    return struct.pack(">i", round(v * 65536))
def xyz(x, y, z):
    return b"XYZ \0\0\0\0" + s15(x) + s15(y) + s15(z)
text = b"Wide RGB, gamma 2.2"
tags = [
    (b"desc", b"desc\0\0\0\0" + struct.pack(">I", len(text) + 1) + text + b"\0" + bytes(4 + 4 + 2 + 1 + 67)),
    (b"cprt", b"text\0\0\0\0" + b"No copyright\0"),
    (b"wtpt", xyz(0.9642, 1.0, 0.8249)),
    (b"rXYZ", xyz(0.6097, 0.3111, 0.0195)),
    (b"gXYZ", xyz(0.2053, 0.6257, 0.0609)),
    (b"bXYZ", xyz(0.1492, 0.0632, 0.7446)),
]
curve = b"curv\0\0\0\0" + struct.pack(">IH", 1, 563) + b"\0\0"
tags += [(b"rTRC", curve), (b"gTRC", curve), (b"bTRC", curve)]
offset = 128 + 4 + 12 * len(tags)
table, data = b"", b""
for signature, body in tags:
    table += signature + struct.pack(">II", offset + len(data), len(body))
    data += body + bytes(-len(body) % 4)
size = offset + len(data)
header = (struct.pack(">I", size) + bytes(4) + struct.pack(">I", 0x02100000) + b"mntrRGB XYZ " +
          struct.pack(">6H", 2024, 1, 1, 0, 0, 0) + b"acsp" + bytes(24) + bytes(4) +
          s15(0.9642) + s15(1.0) + s15(0.8249) + bytes(48))
wide = header + struct.pack(">I", len(tags)) + table + data
assert len(wide) == size

photo = shades.convert("RGB").resize((301, 211))
photo.save("jpeg baseline.jpg", quality=90)
photo.save("jpeg progressive.jpg", quality=85, progressive=True, subsampling=0)
photo.convert("L").save("jpeg grey.jpg", quality=90)
photo.convert("CMYK").save("jpeg cmyk.jpg", quality=90)
photo.save("jpeg icc.jpg", quality=92, icc_profile=wide)
logo.save("png icc.png", icc_profile=wide)
noise.save("webp lossless.webp", lossless=True)
photo.save("webp lossy.webp", quality=80)
shades.resize((203, 141)).save("webp lossy alpha.webp", quality=75)
photo.save("webp icc.webp", quality=80, icc_profile=wide)
logo.save("webp animated.webp", save_all=True, append_images=[noise.resize((173, 97))],
          duration=100, loop=0, lossless=True)
for orientation in range(1, 9):
    exif = Image.Exif()
    exif[0x0112] = orientation
    photo.resize((97, 61)).save(f"jpeg orientation {orientation}.jpg", quality=90, exif=exif.tobytes())
    logo.save(f"webp orientation {orientation}.webp", lossless=True, exif=exif.tobytes())
logo.convert("P").save("gif transparent.gif", transparency=0)
shades.resize((300, 210)).convert("P").save("gif interlaced.gif", interlace=True)
logo.convert("P").save("gif animated.gif", save_all=True, transparency=0,
                       append_images=[noise.resize((173, 97)).convert("P")], duration=100)
PY
convert 噪声\ 图片.png -interlace PNG -depth 16 "交错 16位.png"

compared=0
compare() {  # compare NAME ARGUMENTS...: both programs, the same arguments, the same bytes
  local name=$1
  shift
  "$linux_cli" "$@" "linux $name.ico" >/dev/null
  "$wine_run" "$windows_cli" "$@" "windows $name.ico" >/dev/null
  if ! cmp "linux $name.ico" "windows $name.ico"; then
    echo "different icons from: $*" >&2
    exit 1
  fi
  compared=$((compared + 1))
}

for source in *.png *.jpg *.webp *.gif; do compare "${source%.*}" "$source"; done
compare "other sizes" "噪声 图片.png" --sizes 1,24,256,3
compare "padded other sizes" "jpeg icc.jpg" --sizes 256,7 --pad
compare "with-256" "渐变 😀.png" --sizes with-256
compare "windows" "logo.png" --sizes windows
compare "drawn for sizes" "渐变 😀.png" --sizes windows --picture-for "16=jpeg orientation 6.jpg" \
  --picture-for "32=png icc.png" --picture-for "24=手绘 24.png"

# The classic layout, entries with no visible pixel in both layouts, and old icons remade.
compare "classic" "logo.png" --sizes with-256 --layout classic
compare "invisible" "invisible.png" --sizes with-256
compare "invisible classic" "invisible.png" --sizes with-256 --layout classic
compare "remade png" "old png.ico"
compare "remade bmp" "old bmp.ico" --sizes windows --layout classic
compare "remade all" "old bmp.ico" --resample-all

# A set of pictures side by side: every icon the same as the Linux build's.
mkdir "linux set" "windows set"
set_pictures=("噪声 图片.png" "jpeg cmyk.jpg" "webp lossy alpha.webp" "gif animated.gif")
"$linux_cli" -d "linux set" --sizes windows "${set_pictures[@]}" >/dev/null
"$wine_run" "$windows_cli" -d "windows set" --sizes windows "${set_pictures[@]}" >/dev/null
for icon in "linux set"/*.ico; do
  cmp "$icon" "windows set/$(basename "$icon")" || { echo "different icons in the set" >&2; exit 1; }
  compared=$((compared + 1))
done
[ "$(ls "windows set" | wc -l)" -eq ${#set_pictures[@]} ] || { echo "icons missing from the set" >&2; exit 1; }

# Windows' readers take every size, 256 included, exactly as the PNG streams hold it.
"$wine_run" "$readback" "linux with-256.ico" "linux windows.ico" "linux drawn for sizes.ico" \
  "windows set"/*.ico "linux classic.ico" "linux invisible.ico" "linux invisible classic.ico" \
  "linux remade png.ico" "linux remade bmp.ico"

if [ "$svg" = svg ]; then
  # Documents of every way of giving a size, compressed and in UTF-16, with gradients, filters,
  # clipping, masks, patterns, markers and dashes, and pictures they embed: as a file beside them
  # (typed by its content, whatever name and registry say) and as data.
  /usr/bin/python3 - <<'PY'
import base64, gzip
logo = ("<defs><linearGradient id='g' x1='0' x2='1'><stop offset='0' stop-color='#e33'/>"
        "<stop offset='1' stop-color='#33e' stop-opacity='0.6'/></linearGradient></defs>"
        "<circle cx='50' cy='50' r='40' fill='url(#g)'/>"
        "<path d='M20 80 L50 10 L80 80 Z' fill='none' stroke='#2a2' stroke-width='3' "
        "stroke-opacity='0.7'/>")
def svg(body, attributes="width='100' height='100'"):
    return ("<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
            + attributes + ">" + body + "</svg>")
documents = {
    "svg pixels.svg": svg(logo),
    "svg wide viewbox.svg": svg(logo, "viewBox='0 0 100 50'"),
    "svg millimetres.svg": svg(logo, "width='30mm' height='20mm' viewBox='0 0 100 100' "
                                     "preserveAspectRatio='none'"),
    "svg 滤镜.svg": svg(
        "<filter id='shadow' x='-50%' y='-50%' width='200%' height='200%'>"
        "<feGaussianBlur in='SourceAlpha' stdDeviation='4'/><feOffset dx='3' dy='5'/>"
        "<feComponentTransfer><feFuncA type='linear' slope='0.6'/></feComponentTransfer>"
        "<feMerge><feMergeNode/><feMergeNode in='SourceGraphic'/></feMerge></filter>"
        "<filter id='colours'><feColorMatrix type='hueRotate' values='90'/>"
        "<feMorphology operator='dilate' radius='1'/></filter>"
        "<g filter='url(#shadow)'>" + logo + "</g>"
        "<rect x='10' y='60' width='30' height='30' fill='#fa0' filter='url(#colours)'/>"),
    "svg clip mask pattern.svg": svg(
        "<defs><clipPath id='c'><circle cx='50' cy='50' r='35'/></clipPath>"
        "<radialGradient id='r'><stop offset='0' stop-color='#fff'/>"
        "<stop offset='1' stop-color='#000'/></radialGradient>"
        "<mask id='m'><rect width='100' height='100' fill='url(#r)'/></mask>"
        "<pattern id='p' width='10' height='10' patternUnits='userSpaceOnUse'>"
        "<rect width='5' height='5' fill='#09c'/></pattern>"
        "<marker id='a' markerWidth='6' markerHeight='6' refX='3' refY='3'>"
        "<circle cx='3' cy='3' r='2' fill='#c03'/></marker></defs>"
        "<rect width='100' height='100' fill='url(#p)' clip-path='url(#c)'/>"
        "<rect x='20' y='20' width='60' height='60' fill='#3c6' mask='url(#m)'/>"
        "<polyline points='10,90 40,60 70,85 95,20' fill='none' stroke='#222' "
        "stroke-width='2' stroke-dasharray='6 3' marker-mid='url(#a)' marker-end='url(#a)'/>"),
}
for name, text in documents.items():
    open(name, "w", encoding="utf-8").write(text)
open("svgz 压缩.svgz", "wb").write(gzip.compress(documents["svg pixels.svg"].encode()))
open("svg utf16.svg", "wb").write(
    ("<?xml version='1.0' encoding='UTF-16'?>\n" + svg(logo, "viewBox='0 0 100 100'"))
    .encode("utf-16"))
png = open("logo.png", "rb").read()
open("嵌入的图片", "wb").write(png)  # no extension: its type is its content's
embedded = ("<image x='5' y='5' width='60' height='40' xlink:href='logo.png'/>"
            "<image x='35' y='55' width='60' height='40' xlink:href='嵌入的图片'/>"
            "<image x='5' y='55' width='30' height='30' xlink:href='data:image/png;base64,"
            + base64.b64encode(png).decode() + "'/>")
open("svg embedded.svg", "w", encoding="utf-8").write(svg(embedded))
open("svg nothing embedded.svg", "w", encoding="utf-8").write(svg(""))
open("svg text.svg", "w", encoding="utf-8").write(
    svg("<text x='5' y='60' font-family='sans-serif' font-size='40' fill='#000'>Ab</text>"))
PY
  for source in svg*.svg svgz*.svgz; do
    [ "$source" = "svg text.svg" ] && continue
    compare "${source%.*}" "$source"
  done
  compare "svg windows" "svg pixels.svg" --sizes windows
  compare "svg padded" "svg wide viewbox.svg" --pad --sizes 16,32,256
  compare "svg drawn for sizes" "svg 滤镜.svg" --sizes windows --picture-for "16=svg pixels.svg" \
    --picture-for "32=logo.png"
  # The pictures were drawn, not left out (an icon without them is the empty document's).
  "$wine_run" "$windows_cli" "svg nothing embedded.svg" "empty.ico" >/dev/null
  if cmp -s "empty.ico" "windows svg embedded.ico"; then
    echo "the embedded pictures were left out" >&2
    exit 1
  fi
  # Text, drawn with the fonts that Windows (here wine) has: some ink in every size.
  "$wine_run" "$windows_cli" "svg text.svg" "windows text.ico" >/dev/null
  /usr/bin/python3 - <<'PY'
from PIL import IcoImagePlugin, Image
icon = Image.open("windows text.ico")
for size in sorted(icon.info["sizes"]):
    icon.size = size
    alpha = icon.convert("RGBA").getchannel("A").getextrema()
    assert alpha[1] > 0, f"no text drawn at {size}"
PY
  echo "the same bytes in $compared icons, SVG among them; read back by user32 and WIC"
  exit 0
fi

# No SVG reader in the Windows build: refused with the message that says so, and no icon.
echo '<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8" height="8"/></svg>' >logo.svg
status=0
message=$("$wine_run" "$windows_cli" logo.svg 2>&1 >/dev/null) || status=$?
if [ "$status" -ne 1 ] || [[ "$message" != *"这是SVG图片，但此版本不支持读取SVG"* ]] || [ -e logo.ico ]; then
  echo "an SVG given to the Windows build: exit $status, $message" >&2
  exit 1
fi
echo "the same bytes in $compared icons; read back by user32 and WIC; an SVG refused"
