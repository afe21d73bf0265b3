"""The same job in Pillow: each exact square size with LANCZOS, PNG frames packed into an ICO.

Usage: python3 pillow_icon.py SOURCE OUTPUT [windows]
"""
import io
import struct
import sys

from PIL import Image

SIZES = (16, 32, 48, 64, 128)
WINDOWS_SIZES = (16, 20, 24, 32, 40, 48, 64, 96, 128, 256)


def main(source, output, sizes=SIZES):
    picture = Image.open(source).convert("RGBA")
    frames = []
    for size in sizes:
        buffer = io.BytesIO()
        picture.resize((size, size), Image.Resampling.LANCZOS).save(buffer, "PNG")
        frames.append(buffer.getvalue())
    offset = 6 + 16 * len(frames)
    with open(output, "wb") as out:
        out.write(struct.pack("<HHH", 0, 1, len(frames)))
        for size, frame in zip(sizes, frames):
            out.write(struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(frame), offset))
            offset += len(frame)
        for frame in frames:
            out.write(frame)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], WINDOWS_SIZES if sys.argv[3:] == ["windows"] else SIZES)
