// EXIF orientation: reading it, and turning a picture held whole upright by it, for the formats
// that carry it (JPEG, WebP). Photo viewers show a picture this way, so the icon does too.
#pragma once

#include <cstdint>
#include <span>

namespace veskaro {

// The orientation (1 to 8) in an EXIF block: TIFF data, optionally behind the "Exif\0\0"
// prefix of JPEG's APP1. 1 (as stored) when the block or the tag is missing, damaged or out of
// range. Reads IFD0 only and allocates nothing.
int exif_orientation(std::span<const std::uint8_t> exif);

// True for the orientations whose upright width is the stored height.
inline bool swaps_axes(int orientation) { return orientation >= 5 && orientation <= 8; }

// Orientations 1 and 2 keep every row in place (2 mirrors each), so such pictures can be read
// row by row; every other one needs the whole picture first.
inline bool keeps_rows(int orientation) { return orientation <= 2; }

// Mirrors `rows` rows of RGBA8 pixels, `width` each, in place: orientation 2 row by row.
void mirror_rows(std::uint8_t* rows, std::uint32_t width, std::uint32_t count);

// Writes upright row `y` as RGBA8 into `out`, from a stored picture of `width` × `height`
// pixels with `channels` bytes each (3 for RGB, with alpha 255 added, or 4 for RGBA).
void upright_row(const std::uint8_t* stored, std::uint32_t width, std::uint32_t height,
                 int channels, int orientation, std::uint32_t y, std::uint8_t* out);

}  // namespace veskaro
