"""100 different 1024² logo-like pictures for the set benchmarks, the same bytes every time: a
gradient disc on transparency, shapes of random colours and a little noise, as exported
pictures have.

Usage: python3 set_pictures.py FOLDER   (writes FOLDER/000.png ... FOLDER/099.png)
"""
import random, sys
from PIL import Image, ImageDraw, ImageFilter
folder = sys.argv[1]
for k in range(100):
    rng = random.Random(k)
    side = 1024
    picture = Image.new("RGBA", (side, side), (0, 0, 0, 0))
    draw = ImageDraw.Draw(picture)
    a, b = [tuple(rng.randrange(256) for _ in range(3)) for _ in range(2)]
    for r in range(480, 0, -8):
        t = r / 480
        draw.ellipse((512 - r, 512 - r, 512 + r, 512 + r),
                     fill=tuple(int(a[c] * t + b[c] * (1 - t)) for c in range(3)) + (255,))
    for _ in range(24):
        x, y, w, h = (rng.randrange(100, 900), rng.randrange(100, 900),
                      rng.randrange(20, 300), rng.randrange(20, 300))
        colour = tuple(rng.randrange(256) for _ in range(4))
        if rng.random() < 0.5:
            draw.ellipse((x, y, x + w, y + h), fill=colour)
        else:
            draw.polygon([(x, y), (x + w, y + rng.randrange(h)), (x + rng.randrange(w), y + h)],
                         fill=colour)
    picture = picture.filter(ImageFilter.GaussianBlur(1.5))
    noise = Image.effect_noise((side, side), 6).convert("L")
    picture = Image.merge("RGBA", [Image.blend(channel, noise, 0.04)
                                   for channel in picture.split()[:3]] + [picture.split()[3]])
    picture.save(f"{folder}/{k:03d}.png")
