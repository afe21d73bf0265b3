#!/usr/bin/env bash
# Hostile pictures, each small and made here: files built to crash, hang or exhaust a picture
# reader, and valid pictures that readers are quick to refuse. veskaro-cli must end each one, under
# a memory limit and an outer deadline, with an icon or with exit 1 and the sentence that says
# why, writing nothing on failure. The deadline is generous (a busy machine must pass); the bounds
# themselves are in icon/limits.h, with their reasons.
# Usage: hostile_pictures_test.sh VESKARO_CLI [GROUP | --list]
set -uo pipefail
cli=$(realpath "$1")
group=${2:-}
. "$(dirname "$0")/preamble.sh"

# Makes the pictures named, each by the maker of its name below.
make_fixtures() {  # picture...
  /usr/bin/python3 - "$@" <<'PY'
import functools, io, os, random, struct, subprocess, sys, zlib
from PIL import Image, ImageDraw

fixtures = {}
def fixture(name):  # registers a maker of the file's bytes
    def register(make):
        fixtures[name] = make
        return make
    return register

class Stretched(bytes):  # bytes, then a hole up to `length`
    def __new__(cls, data, length):
        stretched = super().__new__(cls, data)
        stretched.length = length
        return stretched
class Link(str):  # a symbolic link to the path
    pass

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

def png(width, height, depth, colour, rows, interlaced=0, extra=b"", palette=None):
    header = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlaced)
    body = chunk(b"IHDR", header) + extra
    if palette is not None:
        body += chunk(b"PLTE", palette)
    return b"\x89PNG\r\n\x1a\n" + body + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")

def encoded(image, *options, **settings):  # the file Pillow writes of `image`
    out = io.BytesIO()
    image.save(out, *options, **settings)
    return out.getvalue()

def one_bit_rows(width, height):
    return (b"\0" + b"\0" * ((width + 7) // 8)) * height

def streamed_png(width, height, depth, colour, row, after_end=b""):  # rows made one at a time
    header = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0)
    deflate = zlib.compressobj(9)
    data = b"".join(deflate.compress(b"\0" + row(y)) for y in range(height)) + deflate.flush()
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) +
            chunk(b"IEND", b"") + after_end)

# Thin pictures whose weights alone would take gigabytes.
fixture("wide.png")(lambda: png(4000000, 1, 1, 0, one_bit_rows(4000000, 1)))
fixture("wider.png")(lambda: png(10000000, 1, 1, 0, one_bit_rows(10000000, 1)))
# A 1-bit PNG of 20000 × 20000 in 60 KB: valid, and minutes of work.
fixture("vast.png")(lambda: png(20000, 20000, 1, 0, one_bit_rows(20000, 20000)))
# A gigapixel of 1-bit PNG in 130 KB, followed by 33 MB of zeros after IEND that buy it nothing.
blank = bytes(4096)
fixture("padded-after-end.png")(
    lambda: streamed_png(32768, 32768, 1, 0, lambda y: blank, bytes(33 << 20)))
# Tall and thin, fine as it is; padded to a square it would be 60000 × 60000.
fixture("thin.png")(lambda: png(1, 60000, 8, 0, b"\0\x80" * 60000))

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
    fixture("logo%d.png" % n)(lambda n=n: streamed_png(n, n, 8, 6, lambda y: logo_row(n, y)))
@functools.cache
def drawn_logo():
    logo = Image.new("P", (12000, 12000), 0)
    logo.putpalette([0, 0, 0, 41, 128, 185, 236, 240, 241, 231, 76, 60])
    draw = ImageDraw.Draw(logo)
    draw.ellipse((600, 600, 11400, 11400), fill=1)
    draw.ellipse((2400, 2400, 9600, 9600), fill=2)
    draw.rectangle((3000, 4800, 9000, 7200), fill=3)
    return logo
fixture("logo12000.gif")(lambda: encoded(drawn_logo(), "GIF", transparency=0))
fixture("logo12000.webp")(lambda: encoded(drawn_logo().convert("RGBA"), "WEBP", lossless=True,
                                          quality=0, method=0))
@fixture("scan.png")
def scan():
    lines = random.Random(7)
    glyphs = [bytes(lines.choice((0, 0, 0, 0x18, 0x3c, 0x66, 0xff)) for _ in range(877))
              for _ in range(16)]
    return streamed_png(7016, 9921, 1, 0,
                        lambda y: glyphs[y % 16] if y >= 600 and 30 <= y % 120 < 90
                        else bytes(877))

# A GIF of 9000 × 9000 pixels of one colour: a few kilobytes of LZW for 81 million pixels.
fixture("vast.gif")(lambda: encoded(Image.new("P", (9000, 9000), 1), "GIF"))

def riff(chunks):
    body = b"WEBP" + chunks
    return b"RIFF" + struct.pack("<I", len(body)) + body

def webp_chunk(kind, data):
    return kind + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")

def u24(value):
    return struct.pack("<I", value)[:3]

# An animation whose canvas is far larger than its one small frame.
def animated(canvas_width, canvas_height):
    small = encoded(Image.new("RGBA", (2, 2), (9, 99, 199, 255)), "WEBP", lossless=True)
    vp8l = small[12:]  # the VP8L chunk, header included
    frame = u24(0) + u24(0) + u24(1) + u24(1) + u24(100) + b"\0"
    return riff(webp_chunk(b"VP8X", bytes([0x02, 0, 0, 0]) + u24(canvas_width - 1) +
                           u24(canvas_height - 1)) +
                webp_chunk(b"ANIM", b"\0\0\0\0\0\0") + webp_chunk(b"ANMF", frame + vp8l))
fixture("canvas.webp")(lambda: animated(65535, 65535))
fixture("wide-canvas.webp")(lambda: animated(4000000, 1000))

# JPEGs of kinds libjpeg-turbo does not decode: 12-bit samples, lossless coding.
def plain_jpeg():
    return bytearray(encoded(Image.new("L", (16, 16), 128), "JPEG"))
@fixture("twelve-bit.jpg")
def twelve_bit():
    jpeg = plain_jpeg()
    jpeg[jpeg.index(b"\xff\xc0") + 4] = 12
    return jpeg
@fixture("lossless.jpg")
def lossless():
    jpeg = plain_jpeg()
    jpeg[jpeg.index(b"\xff\xc0") + 1] = 0xC3
    return jpeg

# An arithmetic-coded grey JPEG whose header claims 65500 × 65500: its few bytes decode as grey.
@fixture("arithmetic.jpg")
def arithmetic():
    arithmetic = bytearray(subprocess.run(["cjpeg", "-arithmetic"], check=True,
                                          input=encoded(Image.new("L", (16, 16), 128), "PPM"),
                                          capture_output=True).stdout)
    sof = arithmetic.index(b"\xff\xc9")
    arithmetic[sof + 5:sof + 9] = struct.pack(">HH", 65500, 65500)
    return arithmetic

# A progressive JPEG of 99 valid scans, one coefficient and one bit at a time (jpegtran writes at
# most 100): each scan covers the whole picture with a few bytes.
@fixture("scans.jpg")
def scans():
    Image.new("L", (8000, 8000), 128).save("flat.jpg", quality=90)
    script = ["0: 0 0 0 10;"] + ["0: 0 0 %d %d;" % (a + 1, a) for a in range(9, -1, -1)]
    for k in range(1, 9):
        script.append("0: %d %d 0 10;" % (k, k))
        script += ["0: %d %d %d %d;" % (k, k, a + 1, a) for a in range(9, -1, -1)]
    with open("scans.txt", "w") as out:
        out.write("\n".join(script))
    return subprocess.run(["jpegtran", "-scans", "scans.txt", "flat.jpg"], check=True,
                          capture_output=True).stdout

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
fixture("palette-index.png")(lambda: png(8, 8, 8, 3, adam7(indices, 8, 8), 1,
                                         palette=bytes([255, 0, 0, 0, 255, 0])))
grey = (b"\0" + b"\x80" * 8) * 8
fixture("texts.png")(lambda: png(8, 8, 8, 0, grey, extra=b"".join(
    chunk(b"tEXt", b"Comment\0%d" % k) for k in range(1500))))
# Chunks no pixel needs, by the thousand or inflating to gigabytes: never inflated, never kept.
fixture("palettes.png")(lambda: png(8, 8, 8, 0, grey, extra=b"".join(
    chunk(b"sPLT", b"p%d\0\x08" % k + bytes(60)) for k in range(1100))))
@fixture("compressed-texts.png")
def compressed_texts():
    inflating = zlib.compress(bytes(64 << 20), 9)
    return png(8, 8, 8, 0, grey, extra=b"".join(
        chunk(b"zTXt", b"Comment\0\0" + inflating) + chunk(b"iTXt", b"Comment\0\1\0\0\0" + inflating)
        for _ in range(14)))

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
fixture("profile-stages.png")(lambda: with_profile(icc(b"D2B1", repeated(matrix, 20000))))
fixture("profile-grids.png")(lambda: with_profile(icc(b"D2B1", repeated(grid, 3000))))
# A valid profile whose grid takes lcms2 megabytes (a 100³ lut16 to Lab, every point black), on a
# red picture: under any memory limit the icon is black, or the job fails for memory.
@fixture("large-profile.png")
def large_profile():
    points = 100
    lut16 = (b"mft2" + bytes(4) + bytes([3, 3, points, 0]) +
             struct.pack(">9i", 65536, 0, 0, 0, 65536, 0, 0, 0, 65536) + struct.pack(">HH", 2, 2) +
             struct.pack(">6H", 0, 65535, 0, 65535, 0, 65535) + bytes(2 * 3 * points ** 3) +
             struct.pack(">6H", 0, 65535, 0, 65535, 0, 65535))
    return with_profile(icc(b"A2B0", lut16, pcs=b"Lab "))

# A PNG header whose file goes on, and a small PNG followed, after IEND, by gigabytes: sparse
# files, 3 GiB on the disk's say-so and a few kilobytes on it.
def header_only():
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 256, 256, 8, 6, 0, 0, 0))
def small_png():
    return header_only() + chunk(b"IDAT", zlib.compress(b"".join(
        b"\0" + bytes([x, 80, 160, 255]) * 256 for x in range(256)))) + chunk(b"IEND", b"")
fixture("header-only.png")(header_only)
fixture("long-header.png")(lambda: Stretched(header_only(), 3 << 30))
fixture("small-then-more.png")(lambda: Stretched(small_png(), 3 << 30))
fixture("zero-link.png")(lambda: Link("/dev/zero"))

@fixture("no-colour-table.gif")
def no_colour_table():
    data = bytearray(encoded(Image.new("L", (8, 8), 100), "GIF"))
    if data[10] & 0x80:  # drop the global colour table
        size = 3 << ((data[10] & 7) + 1)
        data[10] &= 0x7F
        del data[13:13 + size]
    return data

def icon(entries, count=None):  # an icon file of the entries' data, each at its own offset
    count = len(entries) if count is None else count
    directory = struct.pack("<HHH", 0, 1, count)
    offset = 6 + 16 * len(entries)
    for data in entries:
        directory += struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return directory + b"".join(entries)

def bmp_header(width, height, bits):  # a BITMAPINFOHEADER whose height counts the mask too
    return struct.pack("<IiiHHIIiiII", 40, width, 2 * height, 1, bits, 0, 0, 0, 0, 0, 0)

small_png = lambda: encoded(Image.new("RGBA", (16, 16), (200, 30, 30, 255)), "PNG")
# A directory of 65535 entries in a file of one.
fixture("directory-beyond.ico")(lambda: icon([small_png()], count=65535))
# An entry whose data reaches beyond the file.
fixture("entry-beyond.ico")(lambda: icon([small_png()])[:-10])
# A 1-bit BMP entry that claims 60000 × 60000 pixels in a few bytes.
fixture("bmp-claims-more.ico")(lambda: icon([bmp_header(60000, 60000, 1) + bytes(64)]))
# A 16-bit BMP entry, which no icon maker writes.
fixture("bmp-16-bit.ico")(lambda: icon([bmp_header(16, 16, 16) + bytes(16 * 16 * 2 + 64)]))
# PNG entries that are hostile pictures themselves: the PNG reader's bounds hold inside an icon.
fixture("vast-entry.ico")(lambda: icon([fixtures["vast.png"]()]))
fixture("wide-entry.ico")(lambda: icon([fixtures["wide.png"]()]))
# 65535 entries that all point at one small picture: read at once, each header looked at once.
@fixture("same-entry-65535-times.ico")
def same_entry():
    data = small_png()
    directory = struct.pack("<HHH", 0, 1, 65535)
    offset = 6 + 16 * 65535
    directory += struct.pack("<BBBBHHII", 16, 16, 0, 0, 1, 32, len(data), offset) * 65535
    return directory + data

for name in sys.argv[1:]:
    if os.path.lexists(name):
        continue
    made = fixtures[name]()
    if isinstance(made, Link):
        os.symlink(made, name)
        continue
    with open(name, "wb") as out:
        out.write(made)
        out.truncate(getattr(made, "length", len(made)))
PY
}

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
check_row() {  # "picture|icon or a text of the message[|arguments]"
  local picture outcome arguments
  IFS='|' read -r picture outcome arguments <<<"$1"
  if [ "$outcome" = icon ]; then
    read_fine "$picture" $arguments
  else
    refused "$picture" "$outcome" $arguments
  fi
}

# The tables: in each row the picture, what must come of it (an icon, or a text that the message
# holds), and any arguments after the icon's name.
# Sides beyond 65535 pixels, and beyond 16384 × 16384 pixels a picture that does not hold as many
# bytes of picture data as real ones do; up to it, a thin picture is read, whatever its file.
beyond="超过了本程序能处理的上限；请导出较小的尺寸，或直接使用SVG"
sizes=(
  "wide.png|宽和高都不能超过 65535 像素"
  "wider.png|宽和高都不能超过 65535 像素"
  "wide-canvas.webp|宽和高都不能超过 65535 像素"
  "vast.png|图片太大（20000×20000 像素），$beyond"
  "padded-after-end.png|图片太大（32768×32768 像素），$beyond"
  "canvas.webp|图片太大（65535×65535 像素），$beyond"
  "arithmetic.jpg|图片太大（65500×65500 像素），$beyond"
  "thin.png|icon"
  "thin.png|补成正方形后图片太大（60000×60000 像素）|--pad"
)
jpeg_kinds=(
  "scans.jpg|JPEG文件的扫描次数太多"
  "twelve-bit.jpg|12位、无损或分层编码的JPEG"
  "lossless.jpg|12位、无损或分层编码的JPEG"
)
# Real big pictures, up to the bound on pixels: each is read.
big_png=(
  "logo10000.png|icon"
  "logo12000.png|icon"
  "scan.png|icon"
)
big_gif=(
  "vast.gif|icon"
  "logo12000.gif|icon"
)
big_webp=(
  "logo12000.webp|icon"
)
# Chunks a reader may refuse, and profiles beyond the bounds on their elements, taken as damaged
# at once: the picture as sRGB.
chunks_and_profiles=(
  "palette-index.png|icon"
  "texts.png|icon"
  "palettes.png|icon"
  "compressed-texts.png|icon"
  "no-colour-table.gif|icon"
  "profile-stages.png|icon"
  "profile-grids.png|icon"
)

# Icons, whose entries are pictures of their own: each entry keeps to the file and to the bounds
# of its own format.
icons=(
  "directory-beyond.ico|图标的目录不完整"
  "entry-beyond.ico|图标中的图像超出了文件"
  "bmp-claims-more.ico|ICO数据已损坏或不完整（图像数据提前结束）"
  "bmp-16-bit.ico|本程序不能读取的BMP图像（16位或压缩的）"
  "vast-entry.ico|图片太大（20000×20000 像素），$beyond"
  "wide-entry.ico|宽和高都不能超过 65535 像素"
  "same-entry-65535-times.ico|icon"
  "same-entry-65535-times.ico|icon|--resample-all"
)
# Memory that runs out while lcms2 reads a profile fails the job with the memory message; it never
# leaves the picture unconverted. The limits run from well below the first that succeeds, where
# the profile's megabytes are allocated, up to it.
profile_memory() {
  if instrumented "$cli"; then
    echo "instrumented build: its shadow memory does not fit under such limits; skipped"
    return
  fi
  make_fixtures large-profile.png
  "$cli" large-profile.png reference.ico >/dev/null 2>&1 || fail "large-profile.png: no icon"
  local unconverted=0 starts=1024 succeeds kib  # the lowest limit under which the program starts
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
}

# Sources that never end, and files far longer than their picture: a picture is read as its
# reader asks, never whole. A source whose first bytes are no picture's ends at those, one that
# goes on past what its header leaves room for is refused for that, and bytes after the picture
# are never read. Under the memory limit, reading any of them whole (or a stream to the 2 GiB
# cut-off) would end in the memory message instead. A link in a folder to a device is no picture
# and is refused before it is read.
unreadable="无法识别的文件格式"
longer="文件比其中的图片长得多"
not_a_file="这不是普通文件"
long_files=(
  "/dev/zero|$unreadable"
  "zero-link.png|$not_a_file"
  "long-header.png|$longer"
  "small-then-more.png|icon"
)
# The same as standard input, where nothing tells the length and nothing can be skipped.
endless_streams() {
  make_fixtures header-only.png small-then-more.png
  refused - "$unreadable" </dev/zero
  refused - "$longer" < <(cat header-only.png /dev/zero)
  read_fine - < <(cat small-then-more.png)
}

run_groups "$group" sizes jpeg_kinds big_png big_gif big_webp chunks_and_profiles icons \
  profile_memory long_files endless_streams
[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "every hostile picture ended as it must"
