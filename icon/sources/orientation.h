// EXIF orientation: reading it, and turning a picture upright by it, for every format that
// carries it (JPEG's APP1, WebP's EXIF chunk, PNG's eXIf chunk). Photo viewers show a picture
// this way, so the icon does too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace veskaro {

// The orientation (1 to 8) in an EXIF block: TIFF data, optionally behind the "Exif\0\0"
// prefix of JPEG's APP1; a SHORT as the standard has it, or a LONG as some writers store it.
// 1 (as stored) when the block or the tag is missing, damaged or out of range. Reads IFD0 only
// and allocates nothing.
int exif_orientation(std::span<const std::uint8_t> exif);

// The rows of a picture, upright, from the picture as stored in its EXIF orientation: the one
// place that knows which sizes swap and in what order the stored pixels are read.
class UprightRows {
  public:
    UprightRows(int orientation, std::uint32_t stored_width, std::uint32_t stored_height)
        : orientation_(orientation), stored_width_(stored_width), stored_height_(stored_height) {}

    int orientation() const { return orientation_; }
    std::uint32_t width() const { return swaps_axes() ? stored_height_ : stored_width_; }
    std::uint32_t height() const { return swaps_axes() ? stored_width_ : stored_height_; }

    // Orientations 1 and 2 keep every row in place (2 mirrors each), so such pictures can be
    // read row by row; every other one needs the whole stored picture first.
    bool streams() const { return orientation_ <= 2; }

    // Turns `count` stored rows of RGBA8, read in order as streams() allows, upright in place.
    void turn_streamed(std::uint8_t* rows, std::uint32_t count) const;

    // Writes upright rows `first` to `first + count - 1` as RGBA8 into `out`, from the whole
    // stored picture with `channels` bytes a pixel (3 for RGB, with alpha 255 added, or 4 for
    // RGBA). Rows asked for in order come fastest: when the axes swap, an upright row runs down a
    // stored column, so rows are turned a tile of them at a time (up to tile_bytes) and kept until
    // they are asked for; one at a time, each would read a new cache line for every pixel.
    void from_whole(const std::uint8_t* stored, int channels, std::uint32_t first,
                    std::uint32_t count, std::uint8_t* out);

  private:
    static constexpr std::size_t tile_bytes = std::size_t{8} << 20;

    bool swaps_axes() const { return orientation_ >= 5 && orientation_ <= 8; }
    void turn_rows(const std::uint8_t* stored, int channels, std::uint32_t first,
                   std::uint32_t count, std::uint8_t* out) const;

    int orientation_;
    std::uint32_t stored_width_;
    std::uint32_t stored_height_;
    std::vector<std::uint8_t> tile_;  // upright rows tile_first_ on, turned ahead
    std::uint32_t tile_first_ = 0;
    std::uint32_t tile_rows_ = 0;
};

}  // namespace veskaro
