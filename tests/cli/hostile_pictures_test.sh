#!/usr/bin/env bash
# Hostile pictures, each small and made here: files built to crash, hang or exhaust a picture
# reader, and valid pictures that readers are quick to refuse. veskaro-cli must end each one, under
# a memory limit and an outer deadline, with an icon or with exit 1 and the sentence that says
# why, writing nothing on failure. The deadline is generous (a busy machine must pass); the bounds
# themselves are in icon/limits.h, with their reasons.
set -uo pipefail
cli=$(realpath "$1")
. "$(dirname "$0")/preamble.sh"

/usr/bin/python3 - <<'PY'
import io, random, struct, subprocess, zlib
from PIL import Image, ImageDraw

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

def png(width, height, depth, colour, rows, interlaced=0, extra=b"", palette=None):
    header = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlaced)
    body = chunk(b"IHDR", header) + extra
    if palette is not None:
        body += chunk(b"PLTE", palette)
    return b"\x89PNG\r\n\x1a\n" + body + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")

def save(name, data):
    with open(name, "wb") as out:
        out.write(data)

def one_bit_rows(width, height):
    return (b"\0" + b"\0" * ((width + 7) // 8)) * height

def streamed_png(width, height, depth, colour, row, after_end=b""):  # rows made one at a time
    header = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0)
    deflate = zlib.compressobj(9)
    data = b"".join(deflate.compress(b"\0" + row(y)) for y in range(height)) + deflate.flush()
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) +
            chunk(b"IEND", b"") + after_end)

# Thin pictures whose weights alone would take gigabytes.
save("wide.png", png(4000000, 1, 1, 0, one_bit_rows(4000000, 1)))
save("wider.png", png(10000000, 1, 1, 0, one_bit_rows(10000000, 1)))
# A 1-bit PNG of 20000 × 20000 in 60 KB: valid, and minutes of work.
save("vast.png", png(20000, 20000, 1, 0, one_bit_rows(20000, 20000)))
# A gigapixel of 1-bit PNG in 130 KB, followed by 33 MB of zeros after IEND that buy it nothing.
blank = bytes(4096)
save("padded-after-end.png", streamed_png(32768, 32768, 1, 0, lambda y: blank, bytes(33 << 20)))
# Tall and thin, fine as it is; padded to a square it would be 60000 × 60000.
save("thin.png", png(1, 60000, 8, 0, b"\0\x80" * 60000))

# Real big pictures, each far more pixels than bytes: a flat logo (a ring, a disc and a bar on
# transparency) as exported from an SVG at 10000² and 12000², the same at 12000² as a GIF and a
# lossless WebP, and an A3 page scanned at 600 dpi in 1 bit.
def logo_row(n, y):
    def chord(radius):  # the columns [from, to) of a centred circle of `radius` on row y
        dy = y + 0.5 - n / 2
        if abs(dy) >= radius:
            return (n // 2, n // 2)
        half = int((radius * radius - dy * dy) ** 0.5)
        return (n // 2 - half, n // 2 + half)
    colours = [bytes(4)] * 4
    colours[1], colours[2], colours[3] = b"\x29\x80\xb9\xff", b"\xec\xf0\xf1\xff", b"\xe7\x4c\x3c\xff"
    spans = [(0, n, 0), chord(0.45 * n) + (1,), chord(0.3 * n) + (2,)]
    if n * 2 // 5 <= y < n * 3 // 5:
        spans.append((n // 4, n * 3 // 4, 3))
    edges = sorted({0, n} | {x for start, end, _ in spans for x in (start, end)})
    out = b""
    for start, end in zip(edges, edges[1:]):
        colour = max((c for s, e, c in spans if s <= start < e), default=0)
        out += colours[colour] * (end - start)
    return out
for n in (10000, 12000):
    save("logo%d.png" % n, streamed_png(n, n, 8, 6, lambda y: logo_row(n, y)))
logo = Image.new("P", (12000, 12000), 0)
logo.putpalette([0, 0, 0, 41, 128, 185, 236, 240, 241, 231, 76, 60])
draw = ImageDraw.Draw(logo)
draw.ellipse((600, 600, 11400, 11400), fill=1)
draw.ellipse((2400, 2400, 9600, 9600), fill=2)
draw.rectangle((3000, 4800, 9000, 7200), fill=3)
logo.save("logo12000.gif", transparency=0)
logo.convert("RGBA").save("logo12000.webp", lossless=True, quality=0, method=0)
del logo, draw
lines = random.Random(7)
glyphs = [bytes(lines.choice((0, 0, 0, 0x18, 0x3c, 0x66, 0xff)) for _ in range(877))
          for _ in range(16)]
save("scan.png", streamed_png(7016, 9921, 1, 0,
                             lambda y: glyphs[y % 16] if y >= 600 and 30 <= y % 120 < 90
                             else bytes(877)))

# A GIF of 9000 × 9000 pixels of one colour: a few kilobytes of LZW for 81 million pixels.
Image.new("P", (9000, 9000), 1).save("vast.gif")

def riff(chunks):
    body = b"WEBP" + chunks
    return b"RIFF" + struct.pack("<I", len(body)) + body

def webp_chunk(kind, data):
    return kind + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")

def u24(value):
    return struct.pack("<I", value)[:3]

# An animation whose canvas is far larger than its one small frame.
small = io.BytesIO()
Image.new("RGBA", (2, 2), (9, 99, 199, 255)).save(small, "WEBP", lossless=True)
vp8l = small.getvalue()[12:]  # the VP8L chunk, header included
def animated(canvas_width, canvas_height):
    frame = u24(0) + u24(0) + u24(1) + u24(1) + u24(100) + b"\0"
    return riff(webp_chunk(b"VP8X", bytes([0x02, 0, 0, 0]) + u24(canvas_width - 1) +
                           u24(canvas_height - 1)) +
                webp_chunk(b"ANIM", b"\0\0\0\0\0\0") + webp_chunk(b"ANMF", frame + vp8l))
save("canvas.webp", animated(65535, 65535))
save("wide-canvas.webp", animated(4000000, 1000))

# JPEGs of kinds libjpeg-turbo does not decode: 12-bit samples, lossless coding.
plain = io.BytesIO()
Image.new("L", (16, 16), 128).save(plain, "JPEG")
jpeg = bytearray(plain.getvalue())
sof = jpeg.index(b"\xff\xc0")
twelve = bytearray(jpeg); twelve[sof + 4] = 12
lossless = bytearray(jpeg); lossless[sof + 1] = 0xC3
save("twelve-bit.jpg", twelve)
save("lossless.jpg", lossless)

# An arithmetic-coded grey JPEG whose header claims 65500 × 65500: its few bytes decode as grey.
Image.new("L", (16, 16), 128).save("small.pgm")
arithmetic = bytearray(subprocess.run(["cjpeg", "-arithmetic", "small.pgm"], check=True,
                                      capture_output=True).stdout)
sof = arithmetic.index(b"\xff\xc9")
arithmetic[sof + 5:sof + 9] = struct.pack(">HH", 65500, 65500)
save("arithmetic.jpg", arithmetic)

# A progressive JPEG of 99 valid scans, one coefficient and one bit at a time (jpegtran writes at
# most 100): each scan covers the whole picture with a few bytes.
Image.new("L", (8000, 8000), 128).save("flat.jpg", quality=90)
script = ["0: 0 0 0 10;"] + ["0: 0 0 %d %d;" % (a + 1, a) for a in range(9, -1, -1)]
for k in range(1, 9):
    script.append("0: %d %d 0 10;" % (k, k))
    script += ["0: %d %d %d %d;" % (k, k, a + 1, a) for a in range(9, -1, -1)]
with open("scans.txt", "w") as out:
    out.write("\n".join(script))
save("scans.jpg", subprocess.run(["jpegtran", "-scans", "scans.txt", "flat.jpg"], check=True,
                                 capture_output=True).stdout)

# Valid pictures that readers are quick to refuse.
def adam7(rows, width, height):  # 8-bit samples, one a pixel, in Adam7's seven passes
    out = b""
    for x0, y0, dx, dy in ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4),
                           (1, 0, 2, 2), (0, 1, 1, 2)):
        for y in range(y0, height, dy):
            pass_row = bytes(rows[y][x] for x in range(x0, width, dx))
            if pass_row:
                out += b"\0" + pass_row
    return out
# An interlaced palette picture with indices beyond its two colours: drawn black, as the same
# picture without interlacing is.
indices = [bytes([0, 1, 2, 3, 0, 1, 2, 3])] * 8
save("palette-index.png", png(8, 8, 8, 3, adam7(indices, 8, 8), 1,
                              palette=bytes([255, 0, 0, 0, 255, 0])))
texts = b"".join(chunk(b"tEXt", b"Comment\0%d" % k) for k in range(1500))
save("texts.png", png(8, 8, 8, 0, (b"\0" + b"\x80" * 8) * 8, extra=texts))
# Chunks no pixel needs, by the thousand or inflating to gigabytes: never inflated, never kept.
save("palettes.png", png(8, 8, 8, 0, (b"\0" + b"\x80" * 8) * 8,
                         extra=b"".join(chunk(b"sPLT", b"p%d\0\x08" % k + bytes(60))
                                        for k in range(1100))))
inflating = zlib.compress(bytes(64 << 20), 9)
save("compressed-texts.png", png(8, 8, 8, 0, (b"\0" + b"\x80" * 8) * 8, extra=b"".join(
    chunk(b"zTXt", b"Comment\0\0" + inflating) + chunk(b"iTXt", b"Comment\0\1\0\0\0" + inflating)
    for _ in range(14))))

# Colour profiles whose multi-process-element tag lists one element thousands of times: lcms2
# would build and evaluate a stage for each (seconds of processor time, or gigabytes).
def icc(tag_signature, tag, colour_space=b"RGB ", pcs=b"XYZ "):
    size = 128 + 4 + 12 + len(tag)
    header = (struct.pack(">I", size) + b"lcms" + struct.pack(">I", 0x04300000) + b"mntr" +
              colour_space + pcs + bytes(12) + b"acsp").ljust(68, b"\0")
    header = (header + struct.pack(">iii", 63190, 65536, 54061)).ljust(128, b"\0")
    return header + struct.pack(">I", 1) + tag_signature + struct.pack(">II", 144, len(tag)) + tag
def repeated(element, count):
    return (b"mpet" + bytes(4) + struct.pack(">HHI", 3, 3, count) +
            struct.pack(">II", 16 + 8 * count, len(element)) * count + element)
matrix = b"matf" + bytes(4) + struct.pack(">HH", 3, 3) + struct.pack(">12f", 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0)
grid = b"clut" + bytes(4) + struct.pack(">HH", 3, 3) + bytes([33, 33, 33]) + bytes(13) + bytes(4 * 3 * 33 ** 3)
def with_profile(profile):
    return png(8, 8, 8, 2, (b"\0" + b"\xff\0\0" * 8) * 8,
               extra=chunk(b"iCCP", b"icc\0\0" + zlib.compress(profile, 9)))
save("profile-stages.png", with_profile(icc(b"D2B1", repeated(matrix, 20000))))
save("profile-grids.png", with_profile(icc(b"D2B1", repeated(grid, 3000))))
# A valid profile whose grid takes lcms2 megabytes (a 100³ lut16 to Lab, every point black), on a
# red picture: under any memory limit the icon is black, or the job fails for memory.
points = 100
lut16 = (b"mft2" + bytes(4) + bytes([3, 3, points, 0]) +
         struct.pack(">9i", 65536, 0, 0, 0, 65536, 0, 0, 0, 65536) + struct.pack(">HH", 2, 2) +
         struct.pack(">6H", 0, 65535, 0, 65535, 0, 65535) + bytes(2 * 3 * points ** 3) +
         struct.pack(">6H", 0, 65535, 0, 65535, 0, 65535))
save("large-profile.png", with_profile(icc(b"A2B0", lut16, pcs=b"Lab ")))

gif = io.BytesIO()
Image.new("L", (8, 8), 100).save(gif, "GIF")
data = bytearray(gif.getvalue())
if data[10] & 0x80:  # drop the global colour table
    size = 3 << ((data[10] & 7) + 1)
    data[10] &= 0x7F
    del data[13:13 + size]
save("no-colour-table.gif", data)
PY

# Runs veskaro-cli on PICTURE under the memory limit and the deadline, with ARGUMENTS after it;
# sets status and err.
memory_limit_kib=$((3 << 19))  # 1.5 GiB
run() {  # picture arguments...
  local picture=$1
  shift
  rm -f out.ico
  if instrumented "$cli"; then  # its shadow memory does not fit under the limit
    timeout 120 "$cli" "$picture" out.ico "$@" >out.txt 2>err.txt
  else
    (ulimit -v "$memory_limit_kib" && exec timeout 120 "$cli" "$picture" out.ico "$@") \
      >out.txt 2>err.txt
  fi
  status=$?
  err=$(cat err.txt)
}
refused() {  # picture text [arguments...]: exit 1 with the text, and no icon
  local picture=$1 text=$2
  shift 2
  run "$picture" "$@"
  [ "$status" -eq 1 ] || fail "$picture $*: exit status $status, not 1: $err"
  grep -qF -- "$text" err.txt || fail "$picture $*: the message lacks '$text': $err"
  ! grep -qF "不像真实的图片" err.txt || fail "$picture $*: a real picture is called unreal: $err"
  [ ! -e out.ico ] || fail "$picture $*: an icon was written"
}
read_fine() {  # picture [arguments...]: an icon
  local picture=$1
  shift
  run "$picture" "$@"
  [ "$status" -eq 0 ] || fail "$picture $*: exit status $status, not 0: $err"
  [ -s out.ico ] || fail "$picture $*: no icon"
}

refused wide.png "宽和高都不能超过 65535 像素"
refused wider.png "宽和高都不能超过 65535 像素"
refused wide-canvas.webp "宽和高都不能超过 65535 像素"
# Beyond 16384 × 16384 pixels, a picture must hold as many bytes of picture data as real ones do.
beyond="超过了本程序能处理的上限；请导出较小的尺寸，或直接使用SVG"
refused vast.png "图片太大（20000×20000 像素），$beyond"
refused padded-after-end.png "图片太大（32768×32768 像素），$beyond"
refused canvas.webp "图片太大（65535×65535 像素），$beyond"
refused arithmetic.jpg "图片太大（65500×65500 像素），$beyond"
refused scans.jpg "JPEG文件的扫描次数太多"
# Up to it, every picture is read, whatever its file.
for picture in vast.gif logo10000.png logo12000.png logo12000.gif logo12000.webp scan.png; do
  read_fine "$picture"
done
read_fine thin.png
refused thin.png "补成正方形后图片太大（60000×60000 像素）" --pad
refused twelve-bit.jpg "12位、无损或分层编码的JPEG"
refused lossless.jpg "12位、无损或分层编码的JPEG"
read_fine palette-index.png
read_fine texts.png
read_fine palettes.png
read_fine compressed-texts.png
read_fine no-colour-table.gif
# A profile beyond the bounds on its elements is taken as damaged, at once: the picture as sRGB.
for picture in profile-stages.png profile-grids.png; do
  read_fine "$picture"
done

# Memory that runs out while lcms2 reads a profile fails the job with the memory message; it never
# leaves the picture unconverted. The limits run from well below the first that succeeds, where
# the profile's megabytes are allocated, up to it.
if ! instrumented "$cli"; then
  "$cli" large-profile.png reference.ico >/dev/null 2>&1 || fail "large-profile.png: no icon"
  unconverted=0
  starts=1024  # the lowest limit under which the program starts at all
  until (ulimit -v "$starts"; exec "$cli" --version) >/dev/null 2>&1; do starts=$((starts + 1024)); done
  succeeds=$starts
  until (ulimit -v "$succeeds"; exec "$cli" large-profile.png out.ico) >/dev/null 2>&1; do
    succeeds=$((succeeds + 4096))
  done
  for kib in $(seq $((succeeds > starts + 40960 ? succeeds - 40960 : starts)) 512 "$succeeds"); do
    rm -f out.ico
    (ulimit -v "$kib"; exec "$cli" large-profile.png out.ico) >/dev/null 2>err.txt
    status=$?
    case $status in
      0) cmp -s out.ico reference.ico || unconverted=$((unconverted + 1)) ;;
      1) grep -qF "内存不足" err.txt || fail "large-profile.png under $kib KiB: $(cat err.txt)" ;;
      *) fail "large-profile.png under $kib KiB: exit status $status" ;;
    esac
  done
  [ "$unconverted" -eq 0 ] || fail "large-profile.png: $unconverted icons in other colours"
fi

# --- Sources that never end, and files far longer than their picture --------------------------
# A picture is read as its reader asks, never whole: a source whose first bytes are no picture's
# ends at those, one that goes on past what its header leaves room for is refused for that, and
# bytes after the picture are never read. Under the memory limit, reading any of them whole (or
# to the 2 GiB cut-off for a stream) would end in the memory message instead.
/usr/bin/python3 - <<'PY'
import struct, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
header = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 256, 256, 8, 6, 0, 0, 0))
with open("header-only.png", "wb") as out:
    out.write(header)
rows = b"".join(b"\0" + bytes([x % 256, 80, 160, 255]) * 256 for x in range(256))
with open("small-then-more.png", "wb") as out:
    out.write(header + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
PY
# Sparse: 3 GiB on the disk's say-so, a few kilobytes on it.
cp header-only.png long-header.png && truncate -s 3G long-header.png
truncate -s 3G small-then-more.png
ln -sf /dev/zero zero-link.png
unreadable="无法识别的文件格式"
longer="文件比其中的图片长得多"
refused /dev/zero "$unreadable"
refused zero-link.png "$unreadable"
refused - "$unreadable" </dev/zero
refused long-header.png "$longer"
refused - "$longer" < <(cat header-only.png /dev/zero)
read_fine small-then-more.png
read_fine - < <(cat small-then-more.png)

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "every hostile picture ended as it must"
