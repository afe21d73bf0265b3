#!/usr/bin/python3
"""Draws Veskaro's logo, app/logo.png, from which veskaro-cli makes the Windows program's icon.

A dark rounded square holding a picture (a sun over two hills) and, over its lower right corner,
the same picture smaller: one picture, several sizes. Drawn four times larger
and reduced, for smooth edges. Run it again after changing it: app/draw_logo.py
"""
from pathlib import Path

from PIL import Image, ImageDraw

SIZE = 256
SCALE = 4
NAVY = (44, 62, 80, 255)
GREEN = (46, 204, 113, 255)
SKY = (52, 152, 219, 255)
SUN = (241, 196, 15, 255)
WHITE = (255, 255, 255, 255)


def frame_with_picture(draw, left, top, side, border):
    """A white frame whose inside shows the sky, the sun and two green hills."""
    draw.rectangle((left, top, left + side, top + side), fill=WHITE)
    inner = (left + border, top + border, left + side - border, top + side - border)
    draw.rectangle(inner, fill=SKY)
    x0, y0, x1, y1 = inner
    width, height = x1 - x0, y1 - y0
    sun = width * 0.14
    cx, cy = x0 + width * 0.72, y0 + height * 0.3
    draw.ellipse((cx - sun, cy - sun, cx + sun, cy + sun), fill=SUN)
    draw.polygon([(x0, y1), (x0 + width * 0.35, y0 + height * 0.45), (x0 + width * 0.7, y1)],
                 fill=GREEN)
    draw.polygon([(x0 + width * 0.4, y1), (x0 + width * 0.68, y0 + height * 0.62), (x1, y1)],
                 fill=(39, 174, 96, 255))


def draw_logo():
    big = SIZE * SCALE
    image = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    margin = 8 * SCALE
    draw.rounded_rectangle((margin, margin, big - margin, big - margin), radius=44 * SCALE,
                           fill=NAVY)
    frame_with_picture(draw, 36 * SCALE, 36 * SCALE, 136 * SCALE, 8 * SCALE)
    # The smaller copy stands out from the larger by a dark outline.
    draw.rectangle((134 * SCALE, 134 * SCALE, 226 * SCALE, 226 * SCALE), fill=NAVY)
    frame_with_picture(draw, 140 * SCALE, 140 * SCALE, 80 * SCALE, 6 * SCALE)
    return image.resize((SIZE, SIZE), Image.LANCZOS)


if __name__ == "__main__":
    draw_logo().save(Path(__file__).with_name("logo.png"), optimize=True)
