#!/usr/bin/python3
"""Writes the tests' logo to the PNG file named as the argument: a rounded blue square with a
white V and a green dot on a transparent background, to show what the preview and the icon make
of transparency."""
import sys

from PIL import Image, ImageDraw

picture = Image.new("RGBA", (512, 512), (0, 0, 0, 0))
draw = ImageDraw.Draw(picture)
draw.rounded_rectangle((24, 24, 488, 488), radius=110, fill=(72, 120, 214, 255))
draw.polygon([(130, 140), (200, 140), (256, 330), (312, 140), (382, 140), (290, 400), (222, 400)],
             fill=(255, 255, 255, 255))
draw.ellipse((360, 330, 440, 410), fill=(46, 204, 113, 255))
picture.save(sys.argv[1])
