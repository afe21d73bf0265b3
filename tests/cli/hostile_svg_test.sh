#!/usr/bin/env bash
# Hostile SVG documents, each made here, through veskaro-cli: documents that crash librsvg, that
# ask for memory or time without end, that read a FIFO or a device, valid ones once refused, and
# documents with nothing to draw or broken XML. Every one ends with an icon, or with exit 1, its
# message and no file; never with a signal, within a generous outer bound of time (the drawing's
# own deadline is far shorter) and with at most 1.5 GiB at its peak; and no English library
# warning reaches standard error. One document reaches the drawing's 20-second limit; the other
# slow ones are drawn under limits of one second by icon_tests (SlowDocuments), and every way
# the helper can end by icon_tests' stand-in helper. Then the helper's walls, as it reports them.
# Usage: hostile_svg_test.sh VESKARO_CLI VESKARO_SVG_HELPER [GROUP | --list]
set -uo pipefail
cli=$(realpath "$1")
helper=$(realpath -m "${2:-}")
group=${3:-}
. "$(dirname "$0")/preamble.sh"

# Makes the documents named, each by the maker of its name below.
make_fixtures() {  # document...
  /usr/bin/python3 - "$@" <<'PY'
import base64, gzip, os, struct, sys, zlib

fixtures = {}
def put(name, content):  # registers a maker of the document's content
    fixtures[name] = content if callable(content) else lambda: content

NS = 'xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"'
XI = ' xmlns:xi="http://www.w3.org/2001/XInclude"'

def svg(body, size=100, extra=""):
    return f'<svg {NS}{extra} width="{size}" height="{size}">{body}</svg>'

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

def black_png(side):  # 1-bit grey, side × side, all black: a few bytes per row once compressed
    packer = zlib.compressobj(9)
    row = b"\0" * (1 + (side + 7) // 8)
    data = b"".join(packer.compress(row) for _ in range(side)) + packer.flush()
    header = struct.pack(">IIBBBBB", side, side, 1, 0, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) +
            chunk(b"IEND", b""))

def data_url(kind, data):
    return f"data:{kind};base64," + base64.b64encode(data).decode()

def filtered(primitives):
    return svg('<filter id="f" x="-1" y="-1" width="3" height="3">' + primitives +
               '</filter><rect x="20" y="20" width="60" height="60" fill="red" filter="url(#f)"/>')

# Crashes in librsvg: a Rust panic in a filter and in text layout, a stack overflow, a document
# that includes itself.
put("convolve-order-21.svg", filtered('<feConvolveMatrix order="21" kernelMatrix="' +
                                      " ".join(["1"] * 441) + '"/>'))
put("font-size-1e7.svg", svg('<text x="10" y="50" font-size="1e7">Hello</text>'))
put("use-chain-2000.svg", svg('<defs><rect id="u0" width="9" height="9"/>' +
    "".join(f'<use id="u{k}" xlink:href="#u{k - 1}"/>' for k in range(1, 2001)) +
    '</defs><use xlink:href="#u2000"/>'))
put("xinclude-self-xml.svg", svg('<xi:include href="xinclude-self-xml.svg" parse="xml"/>', extra=XI))
# Memory without end: itself as text 2,000 times, an entity of 100 KB used 20,000 times, pictures
# of 30000² and 20000² pixels in 400 bytes and 65 KB, 900,000 elements.
put("xinclude-self-text.svg", svg('<text x="0" y="50">' +
    '<xi:include href="xinclude-self-text.svg" parse="text"/>' * 2000 + '</text>', extra=XI))
put("entity-expansion.svg", lambda: '<!DOCTYPE svg [<!ENTITY e "' + "x" * 100000 + '">]>' +
    svg('<text x="0" y="50">' + "&e;" * 20000 + '</text>'))
put("data-svg-30000.svg", svg('<image width="100" height="100" xlink:href="' + data_url(
    "image/svg+xml", b'<svg xmlns="http://www.w3.org/2000/svg" width="30000" height="30000">'
    b'<rect width="30000" height="30000"/></svg>') + '"/>'))
put("data-png-20000.svg", lambda: svg('<image width="100" height="100" xlink:href="' +
                                      data_url("image/png", black_png(20000)) + '"/>'))
put("image-self.svg", svg('<image width="10000" height="10000" xlink:href="image-self.svg"/>',
                          size=10000))
put("rects-900000.svg", lambda: svg('<rect width="1" height="1"/>' * 900000))
# Time without end: octaves.
put("turbulence-octaves.svg", filtered('<feTurbulence baseFrequency="0.05" numOctaves="100000000"/>'))
# A FIFO beside the document, and a device name that the folder of /dev would give.
def beside_a_fifo():
    os.makedirs("fifo", exist_ok=True)
    os.mkfifo("fifo/pipe.png")
    return svg('<rect width="100" height="100" fill="#08f"/>'
               '<image width="100" height="100" xlink:href="pipe.png"/>')
put("fifo/logo.svg", beside_a_fifo)
put("dev-zero.svg", svg('<rect width="100" height="100" fill="#08f"/>'
                        '<image width="100" height="100" xlink:href="zero"/>'))
# Pango's warnings about a font too large, on a document that is drawn.
put("huge-font.svg", svg('<text x="10" y="50" font-size="1e5">Hi</text><rect width="50" height="50"/>'))
# A picture of 8000² pixels inside, which fits the drawing's memory but not every machine's.
put("data-png-8000.svg", lambda: svg('<rect width="100" height="100" fill="#08f"/><image '
    'width="100" height="100" xlink:href="' + data_url("image/png", black_png(8000)) + '"/>'))
# Valid documents once refused: UTF-16, quotes in the subset, a prolog beyond 64 KiB in SVGZ.
put("utf16.svg", ("\ufeff<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n" +
                  svg('<circle cx="50" cy="50" r="40" fill="#e33"/>')).encode("utf-16-le"))
put("apostrophe.svg", "<!DOCTYPE svg [ <!-- the logo's colours --> <!ENTITY c '#3a3'> ]>\n" +
    svg('<rect width="100" height="100" fill="&c;"/>'))
put("long-prolog.svgz", lambda: gzip.compress(("<?xml version=\"1.0\"?>\n<!-- " + "drawn by hand " * 6000 +
    "-->\n" + svg('<rect width="100" height="100" fill="#36c"/>')).encode(), mtime=0))
# Nothing to draw: a width or a height of 0, in any unit.
put("zero-width.svg", f'<svg {NS} width="0" height="100"><rect width="50" height="50"/></svg>')
put("zero-height.svg", f'<svg {NS} width="10mm" height="0mm"><rect width="50" height="50"/></svg>')
# XML that is not well formed: a tag cut off on its third line, an element left open.
put("cut-off-tag.svg", f'<svg {NS} width="100" height="100">\n<rect width="50"\n height="50" <circle/>\n</svg>')
put("left-open.svg", f'<svg {NS} width="100" height="100">\n  <g>\n    <rect width="5" height="5"/>\n</svg>\n')
for name in sys.argv[1:]:
    if not os.path.exists(name):
        content = fixtures[name]()
        with open(name, "wb") as out:
            out.write(content.encode() if isinstance(content, str) else content)
PY
}

crashed="这个SVG无法安全绘制：SVG绘制库崩溃了"
memory="这个SVG无法安全绘制：内存不足"
stopped="这个SVG无法安全绘制：绘制"  # by the clock or processor time, whichever comes first
nothing="SVG的宽或高为0，没有可以绘制的内容"
# The tables: in each row the source, then "icon", a fragment of the message, or "icon|fragment"
# where the machine's speed decides between the two.
crashes=(
  "convolve-order-21.svg|$crashed"
  "font-size-1e7.svg|$crashed"
  "use-chain-2000.svg|$crashed"
  "xinclude-self-xml.svg|$crashed"
)
memory_in_text=(
  "xinclude-self-text.svg|$memory"
  "entity-expansion.svg|$memory"
  "rects-900000.svg|$memory"
)
memory_in_pictures=(
  "data-svg-30000.svg|$memory"
  "data-png-20000.svg|$memory"
  "image-self.svg|icon"
)
# The one document that runs into the drawing's own deadline: some twenty seconds.
time_without_end=(
  "turbulence-octaves.svg|$stopped"
)
drawn=(
  "fifo/logo.svg|icon"
  "huge-font.svg|icon"
  "data-png-8000.svg|icon"
  "utf16.svg|icon"
  "apostrophe.svg|icon"
  "long-prolog.svgz|icon"
)
nothing_or_broken=(
  "zero-width.svg|$nothing"
  "zero-height.svg|$nothing"
  "cut-off-tag.svg|SVG数据已损坏或不完整：第 3 行第 14 列，标签缺少结尾的“>”"
  "left-open.svg|SVG数据已损坏或不完整：第 5 行第 1 列，文档在元素结束之前就结束了"
)

# Runs veskaro-cli on `source` (or through standard input as /dev/stdin) and checks the outcome
# against `expected`.
check() {  # source expected [through-stdin]
  local source=$1 expected=$2 status peak
  rm -f out.ico
  if [ "${3:-}" = through-stdin ]; then
    cat "$source" | /usr/bin/time -o time.txt -f "%M" timeout 120 "$cli" /dev/stdin out.ico \
      >/dev/null 2>err.txt
  else
    /usr/bin/time -o time.txt -f "%M" timeout 120 "$cli" "$source" out.ico >/dev/null 2>err.txt
  fi
  status=$?
  peak=$(tail -1 time.txt)
  [ "$status" -ne 124 ] || { fail "$source: still running after 120 s"; return; }
  [ "$peak" -le $((1536 * 1024)) ] || fail "$source: $((peak / 1024)) MiB at its peak"
  case $status in
    0) [[ "|$expected|" == *"|icon|"* ]] || fail "$source: an icon, where it should fail: $expected"
       [ -s out.ico ] || fail "$source: success without an icon"
       # Only notes on what the drawing gave (a document that draws nothing is told so).
       ! grep -qv '^注意：' err.txt ||
         fail "$source: standard error on success: $(head -c 300 err.txt)" ;;
    1) local fragment=${expected#icon|}
       [ "$fragment" != icon ] || { fail "$source: failed: $(cat err.txt)"; return; }
       grep -qF "$fragment" err.txt || fail "$source: not \"$fragment\": $(head -c 300 err.txt)"
       [ "$(wc -l < err.txt)" -eq 1 ] || fail "$source: more than its message: $(head -c 300 err.txt)"
       [ ! -e out.ico ] || fail "$source: a failed run left an icon" ;;
    *) fail "$source: exit status $status: $(head -c 300 err.txt)" ;;
  esac
  echo "$source: exit $status, $((peak / 1024)) MiB"
}

check_row() {  # "source|expected"
  check "${1%%|*}" "${1#*|}"
}

# A source named /dev/stdin has no folder: "zero" is not /dev/zero.
through_stdin() {
  make_fixtures dev-zero.svg
  check dev-zero.svg icon through-stdin
}

# The same document gives the same icon under any memory limit the user sets that leaves room to
# start; one too tight for its embedded picture fails whole, never gives an icon without it.
user_memory_limits() {
  if instrumented "$cli"; then
    echo "instrumented build: its shadow memory does not fit under memory limits; skipped"
    return
  fi
  make_fixtures data-png-8000.svg data-png-20000.svg
  (ulimit -v $((4 << 20)); exec "$cli" data-png-8000.svg roomy.ico) >/dev/null 2>&1
  "$cli" data-png-8000.svg unlimited.ico >/dev/null 2>&1
  cmp -s roomy.ico unlimited.ico || fail "data-png-8000.svg: another icon under a 4 GiB limit"
  (ulimit -v $((4 << 20)); exec "$cli" data-png-20000.svg roomy.ico) >/dev/null 2>err.txt
  grep -qF "$memory" err.txt || fail "data-png-20000.svg under 4 GiB: $(cat err.txt)"
  rm -f tight.ico
  (ulimit -v $((450 << 10)); exec "$cli" data-png-8000.svg tight.ico) >/dev/null 2>err.txt
  status=$?
  if [ "$status" -eq 0 ]; then
    cmp -s tight.ico unlimited.ico || fail "data-png-8000.svg under 450 MiB: an icon without its picture"
  else
    grep -qF "内存不足" err.txt || fail "data-png-8000.svg under 450 MiB: $status: $(cat err.txt)"
  fi
}

# The helper itself shows nothing, not even when librsvg panics: asked directly (its request is
# icon/svg_protocol.h's OpenRequest of version 2, the document, and one DrawRequest), it dies of
# the panic in silence.
helper_asked_directly() {
  make_fixtures convolve-order-21.svg
  /usr/bin/python3 -c '
import struct, sys
document = open("convolve-order-21.svg", "rb").read()
sys.stdout.buffer.write(struct.pack("=IIQ", 2, 0, len(document)) + document +
                        struct.pack("=IIdddd", 16, 16, 0, 0, 16, 16))' > request.bin
  { "$helper" < request.bin > /dev/null 2> err.txt; } 2> /dev/null  # the shell's own word on it
  local status=$?
  [ "$status" -gt 128 ] || fail "the helper asked directly: exit $status, not the panic's signal"
  [ ! -s err.txt ] || fail "the helper's standard error: $(head -c 300 err.txt)"
}

# A program without its helper where the build put it, relative to the program, says so, and so
# does one whose helper cannot be run; neither writes anything. A helper in the working folder, in
# the program's own folder or on PATH is never taken for it: the program starts only its own.
without_helper() {  # installation expected...
  local installation=$1 status expected
  rm -f out.ico
  PATH=$PWD/$1/bin:$PWD:$PATH "$1/bin/$(basename "$cli")" utf16.svg out.ico >/dev/null 2>err.txt
  status=$?
  shift
  [ "$status" -eq 1 ] || fail "$installation: exit $status: $(cat err.txt)"
  for expected in "$@"; do
    grep -qF "$expected" err.txt || fail "$installation: not \"$expected\": $(cat err.txt)"
  done
  [ ! -e out.ico ] || fail "$installation: an icon"
}
helper_missing_or_locked() {
  local from_program  # where the build puts the helper, from the program's folder
  from_program=$(realpath --relative-to="$(dirname "$cli")" "$(dirname "$helper")")
  make_fixtures utf16.svg
  mkdir -p alone/bin locked/bin "locked/bin/$from_program"
  cp "$cli" alone/bin/
  cp "$helper" .
  cp "$helper" alone/bin/
  without_helper alone "找不到绘制SVG的辅助程序" \
    "$(realpath -m "alone/bin/$from_program")/veskaro-svg-helper"
  rm veskaro-svg-helper
  cp "$cli" locked/bin/
  cp "$helper" "locked/bin/$from_program/"
  chmod 644 "locked/bin/$from_program/veskaro-svg-helper"
  without_helper locked "无法启动绘制SVG的辅助程序“$(realpath "locked/bin/$from_program")/veskaro-svg-helper”：没有运行它的权限"
}

# The helper's walls, where this system has them, and what a process inside them may and may not
# do: in a folder only its owner may enter, as a temporary folder is, and, run as root, in one
# that anyone may read, where the helper leaves root's user too.
probe() {  # folder mode: its report, shown, in $report
  mkdir -m "$2" "$1"
  echo inside > "$1/inside"
  mkfifo "$1/fifo"
  report=$("$helper" --probe-sandbox "$PWD/$1")
  echo "$report" | sed 's/^/  /'
}
expect() {  # line outcome
  grep -qx "$1: $2.*" <<<"$report" || fail "sandbox: \"$1\" is not $2"
}
expect_walls() {
  expect session own
  expect capabilities none
  local line
  for line in "read in folder" "read fonts configuration" "signal itself"; do
    expect "$line" allowed
  done
  expect "fifo in folder" refused
  if grep -qx "seccomp: on" <<<"$report"; then
    for line in "write in folder" "change mode in folder" "change owner in folder" \
        "change times in folder" "change attributes in folder" socket fork "new program" \
        "signal parent" "signal parent's thread" "signal parent by pidfd" "trace parent" \
        "read parent's memory" "raise its limits"; do
      expect "$line" refused
    done
  fi
  if grep -q "^landlock: on" <<<"$report"; then
    for line in "read outside" "read /etc/passwd" "read /etc/shadow" "open parent's memory" \
        "open terminal"; do
      expect "$line" refused
    done
    [ ! -d "${HOME:-/root}" ] || expect "list home" refused
  fi
}
sandbox() {
  echo outside > outside
  probe private 700
  expect_walls
  if [ "$(id -u)" -eq 0 ]; then
    expect user "root, without capabilities"
    chmod 711 "$work"
    probe public 755
    expect_walls
    expect user "unprivileged"
    chmod 700 "$work"
  fi
}

# What a document may load: only what a drawing plausibly ships with. Each row is a document and
# the document it must draw the same icon as, one whose references lead nowhere: a key in the
# home folder (the document saved there, as downloads are), another picture of the user's there,
# a hidden file, a file in a hidden folder and a link to a hidden file beside a document in a
# folder of its own. Its counterpart row shows that a plain file below the folder is loaded.
# Each runs with a home folder of the test's own; the icons are compared, not the text drawn.
loads() {  # document other same|different
  (cd "$(dirname "$1")" && HOME=$work/home "$cli" "$(basename "$1")" "$work/one.ico" >/dev/null 2>"$work/err.txt" &&
     HOME=$work/home "$cli" "$(basename "$2")" "$work/other.ico" >/dev/null 2>>"$work/err.txt") ||
    { fail "$1: $(cat err.txt)"; return; }
  if cmp -s one.ico other.ico; then outcome=same; else outcome=different; fi
  [ "$outcome" = "$3" ] || fail "$1: an icon $outcome from that of $2"
}
what_a_document_may_load() {
  mkdir -p home/.ssh home/Pictures home/art/.git home/art/sub
  printf 'PRIVATE KEY TEXT\n' > home/.ssh/id_rsa
  cp home/.ssh/id_rsa home/art/.env
  cp home/.ssh/id_rsa home/art/.git/config
  cp home/.ssh/id_rsa home/art/sub/notes.txt
  ln -s .env home/art/notes.txt
  /usr/bin/python3 - <<'PY'
from PIL import Image
Image.new("RGBA", (100, 100), (200, 30, 30, 255)).save("home/Pictures/me.png")
NS = ('xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
      'xmlns:xi="http://www.w3.org/2001/XInclude"')
def text_of(href):
    return (f'<svg {NS} width="100" height="100"><text x="0" y="60" font-size="40">'
            f'<xi:include href="{href}" parse="text"/></text></svg>')
def image_of(href):
    return f'<svg {NS} width="100" height="100"><image width="100" height="100" xlink:href="{href}"/></svg>'
for name, content in (
        ("home/key.svg", text_of(".ssh/id_rsa")), ("home/key-blank.svg", text_of("none")),
        ("home/picture.svg", image_of("Pictures/me.png")), ("home/picture-blank.svg", image_of("none")),
        ("home/art/hidden.svg", text_of(".env")), ("home/art/in-hidden.svg", text_of(".git/config")),
        ("home/art/link.svg", text_of("notes.txt")), ("home/art/plain.svg", text_of("sub/notes.txt")),
        ("home/art/blank.svg", text_of("none"))):
    open(name, "w").write(content)
PY
  loads home/key.svg home/key-blank.svg same
  loads home/picture.svg home/picture-blank.svg same
  for document in hidden in-hidden link; do
    loads "home/art/$document.svg" home/art/blank.svg same
  done
  loads home/art/plain.svg home/art/blank.svg different
}

# Words from the document reach the message escaped: a carriage return that would overwrite it
# with a forged success line, a line feed, a C1 control and a bidi override.
escaped_document_words() {
  /usr/bin/python3 -c 'open("forged.svg", "w").write(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
      "<a:b xmlns:a=\"&#13;已生成 logo.ico：&#10;&#x9b;&#x202e;\"/></svg>")'
  "$cli" forged.svg forged.ico >/dev/null 2>err.txt
  status=$?
  [ "$status" -eq 1 ] || fail "forged.svg: exit $status"
  grep -qF '\r已生成 logo.ico：\n\u009B\u202E' err.txt || fail "forged.svg: not escaped: $(cat -v err.txt)"
  [ "$(wc -l < err.txt)" -eq 1 ] && ! grep -q $'\r' err.txt || fail "forged.svg: raw control text: $(cat -v err.txt)"
}

# A set of documents under a small open-file limit, asked to make far more at once than the
# limit leaves files for: fewer are made at once, and every one is made.
sets_under_an_open_file_limit() {
  make_fixtures utf16.svg
  mkdir -p many-svg many-icons
  for k in $(seq 1 40); do cp utf16.svg "many-svg/s$k.svg"; done
  (ulimit -n 64; exec "$cli" -j 256 -d many-icons many-svg/*.svg) >/dev/null 2>err.txt
  status=$?
  [ "$status" -eq 0 ] && [ "$(ls many-icons | wc -l)" -eq 40 ] ||
    fail "40 documents under 64 open files: exit $status, $(ls many-icons | wc -l) icons: $(head -c 300 err.txt)"
}

run_groups "$group" crashes memory_in_text memory_in_pictures time_without_end drawn \
  through_stdin nothing_or_broken user_memory_limits helper_asked_directly \
  helper_missing_or_locked sandbox what_a_document_may_load \
  escaped_document_words sets_under_an_open_file_limit
[ "$failures" -eq 0 ] || exit 1
echo "every hostile SVG ended with an icon or its message"
