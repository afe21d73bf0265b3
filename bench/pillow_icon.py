"""The same job in Pillow: each exact square size with LANCZOS, PNG frames packed into an ICO.

Usage: python3 pillow_icon.py SOURCE OUTPUT
"""
import io
import struct
import sys

from PIL import Image

SIZES = (16, 32, 48, 64, 128)


def main(source, output):
    picture = Image.open(source).convert("RGBA")
    frames = []
    for size in SIZES:
        buffer = io.BytesIO()
        picture.resize((size, size), Image.Resampling.LANCZOS).save(buffer, "PNG")
        frames.append(buffer.getvalue())
    offset = 6 + 16 * len(frames)
    with open(output, "wb") as out:
        out.write(struct.pack("<HHH", 0, 1, len(frames)))
        for size, frame in zip(SIZES, frames):
            out.write(struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(frame), offset))
            offset += len(frame)
        for frame in frames:
            out.write(frame)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
