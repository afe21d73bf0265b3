#!/usr/bin/env bash
# veskaro-cli.exe under wine and the Linux build's veskaro-cli make the same icon, byte for byte,
# from pictures of every layout, noise and smooth shades, under Chinese, blank and emoji names.
# Exits with 77 (skipped) when the Linux program has not been built.
# Usage: same_bytes_as_linux_test.sh LINUX_CLI WINE_RUN CLI_EXE
set -euo pipefail
linux_cli=$1
wine_run=$2
windows_cli=$3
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

for source in *.png; do compare "${source%.png}" "$source"; done
compare "other sizes" "噪声 图片.png" --sizes 1,24,256,3
echo "the same bytes in $compared icons"
