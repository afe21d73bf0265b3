#!/usr/bin/python3
"""Whether the window, pictured after a job, fits its content.

Reads a picture of the window's inside (no frame, at scale 1) taken after a job and checks:
- the preview: the icon's five framed pictures, 16 to 128 pixels, whole and bottom-aligned, with
  at least 10 rows of the window's background under them down to the status bar, so nothing of
  the content is cut off and no horizontal scroll bar lies there;
- no vertical scroll bar along the right edge beside the preview;
- the heading: the band of rows its line ("📁 Veskaro") is drawn in, below the menu bar, and its
  emoji drawn in colour; with --heading-at-most N, a band of at most N rows.
Prints "heading ROWS" and exits with 0 when it fits; prints what is wrong and exits with 1
otherwise.

Usage: window_fits.py PICTURE [--heading-at-most ROWS]
"""
import sys

from PIL import Image

STATUS_BAR = (236, 240, 241)  # #ecf0f1
TILE_FRAME = (189, 195, 199)  # #bdc3c7
PICTURE_SIDES = (16, 32, 48, 64, 128)
GAP_UNDER_PREVIEW = 10


def fail(message):
    print(message)
    sys.exit(1)


def ink(pixel, background):
    return sum(abs(a - b) for a, b in zip(pixel, background)) > 90


def main():
    arguments = sys.argv[1:]
    heading_at_most = None
    if "--heading-at-most" in arguments:
        at = arguments.index("--heading-at-most")
        heading_at_most = int(arguments[at + 1])
        del arguments[at : at + 2]
    picture = Image.open(arguments[0]).convert("RGB")
    width, height = picture.size
    pixels = picture.load()

    # The status bar: the rows at the bottom in its colour, at the left edge.
    status_top = height
    while status_top > 0 and pixels[1, status_top - 1] == STATUS_BAR:
        status_top -= 1
    if status_top in (0, height):
        fail("no status bar at the bottom")
    background = pixels[1, status_top - 1]

    # The preview's tiles: a frame one pixel wide around each picture.
    def framed(left, top, side):
        right, bottom = left + side + 1, top + side + 1
        if right >= width or bottom >= status_top:
            return False
        edges = [(x, top) for x in range(left, right + 1)]
        edges += [(x, bottom) for x in range(left, right + 1)]
        edges += [(left, y) for y in range(top, bottom + 1)]
        edges += [(right, y) for y in range(top, bottom + 1)]
        return all(pixels[p] == TILE_FRAME for p in edges)

    corners = [
        (x, y)
        for y in range(status_top)
        for x in range(width)
        if pixels[x, y] == TILE_FRAME
        and (x == 0 or pixels[x - 1, y] != TILE_FRAME)
        and (y == 0 or pixels[x, y - 1] != TILE_FRAME)
    ]
    tiles = {}
    for side in PICTURE_SIDES:
        found = [(x, y) for x, y in corners if framed(x, y, side)]
        if len(found) != 1:
            fail(f"the preview's {side}-pixel picture is not shown whole ({len(found)} found)")
        tiles[side] = found[0]
    lefts = [tiles[side][0] for side in PICTURE_SIDES]
    bottoms = {tiles[side][1] + side + 1 for side in PICTURE_SIDES}
    if lefts != sorted(lefts) or len(bottoms) != 1:
        fail(f"the preview's pictures are not in a bottom-aligned row: {tiles}")
    preview_bottom = bottoms.pop()

    # Under the preview, the window's background alone down to the status bar.
    gap = range(preview_bottom + 1, status_top)
    if len(gap) < GAP_UNDER_PREVIEW:
        fail(f"{len(gap)} rows under the preview, {GAP_UNDER_PREVIEW} wanted: the content is cut")
    for y in gap:
        if any(pixels[x, y] != background for x in range(width)):
            fail(f"something lies under the preview, in row {y} (a scroll bar?)")
    # Beside the preview, at the right edge, the background alone: no vertical scroll bar.
    preview_top = tiles[PICTURE_SIDES[-1]][1]
    for y in range(preview_top, status_top):
        if any(pixels[x, y] != background for x in range(width - 14, width)):
            fail(f"something lies at the right edge in row {y}: a scroll bar")

    # The heading: below the menu bar (the first row of background across the middle), the first
    # band of rows with ink in the middle of the window.
    middle = range(width // 4, width * 3 // 4)
    y = 0
    while y < status_top and any(pixels[x, y] != background for x in middle):
        y += 1
    while y < status_top and not any(ink(pixels[x, y], background) for x in middle):
        y += 1
    heading_top = y
    while y < status_top and any(ink(pixels[x, y], background) for x in middle):
        y += 1
    heading_rows = y - heading_top
    # Noto Color Emoji's and Segoe UI Emoji's folders are yellow; a missing character is grey.
    colour = any(
        r > 200 and g > 130 and b < 110
        for x in middle
        for r, g, b in (pixels[x, row] for row in range(heading_top, y))
    )
    if not colour:
        fail("the heading's emoji is not drawn in colour")
    if heading_at_most is not None and heading_rows > heading_at_most:
        fail(f"the heading takes {heading_rows} rows, more than {heading_at_most}")
    print(f"heading {heading_rows}")


main()
