/*
 * Finds the orientation tag in EXIF's TIFF data and rearranges pixels so that a picture comes out
 * upright. A reader gives the number from exif_orientation to an UprightRows, then either has rows
 * turned in place as they are decoded (turn_streamed) or, when streams() is false, hands over the
 * whole stored picture (from_whole). The geometry of whole pictures is in turn_rows. When the axes
 * swap, from_whole keeps turned rows between calls, so one object must be given the same stored
 * picture every time.
 */
#include "icon/sources/orientation.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace veskaro {
namespace {

// Reads numbers in the block's own byte order. u16 and u32 check no bounds: has(), or a test of
// the size, must come first.
class TiffReader {
  public:
    explicit TiffReader(std::span<const std::uint8_t> data, bool big_endian)
        : data_(data), big_endian_(big_endian) {}
    // Subtracts instead of adding offset and length, so a huge offset from the file cannot wrap
    // round. With 20 bytes, offset 12 and length 12 give 12 <= 8, which is false.
    bool has(std::size_t offset, std::size_t length) const {
        return offset <= data_.size() && length <= data_.size() - offset;
    }
    std::uint32_t u16(std::size_t at) const {
        return big_endian_ ? (data_[at] << 8 | data_[at + 1]) : (data_[at] | data_[at + 1] << 8);
    }
    std::uint32_t u32(std::size_t at) const {
        return big_endian_ ? (u16(at) << 16 | u16(at + 2)) : (u16(at) | u16(at + 2) << 16);
    }

  private:
    std::span<const std::uint8_t> data_;
    bool big_endian_;
};

}  // namespace

int exif_orientation(std::span<const std::uint8_t> exif) {
    constexpr std::uint8_t jpeg_prefix[6] = {'E', 'x', 'i', 'f', 0, 0};
    // The prefix has to go first, because offsets in TIFF data count from the byte order mark.
    if (exif.size() >= 6 && std::memcmp(exif.data(), jpeg_prefix, 6) == 0) exif = exif.subspan(6);
    // The TIFF header is 8 bytes (byte order, 42, offset of IFD0), so the reads at 2 and 4 below
    // stay inside the block.
    if (exif.size() < 8) return 1;
    const bool big_endian = exif[0] == 'M' && exif[1] == 'M';
    if (!big_endian && !(exif[0] == 'I' && exif[1] == 'I')) return 1;
    const TiffReader tiff(exif, big_endian);
    if (tiff.u16(2) != 42) return 1;

    constexpr std::uint32_t orientation_tag = 0x0112, short_type = 3, long_type = 4;
    const std::size_t ifd = tiff.u32(4);
    if (!tiff.has(ifd, 2)) return 1;
    const std::uint32_t entries = tiff.u16(ifd);
    for (std::uint32_t k = 0; k < entries; ++k) {
        // Entries of 12 bytes follow the 2-byte count, so entry 2 starts at ifd + 26. Within one,
        // the tag is at 0, the type at 2, the count at 4 and the value at 8.
        const std::size_t entry = ifd + 2 + std::size_t{12} * k;
        if (!tiff.has(entry, 12)) return 1;
        if (tiff.u16(entry) != orientation_tag) continue;
        // The standard says SHORT; some writers store a LONG, which readers take as well.
        const std::uint32_t type = tiff.u16(entry + 2);
        if ((type != short_type && type != long_type) || tiff.u32(entry + 4) < 1) return 1;
        // A SHORT fills only the first two bytes of the 4-byte value field: read as a LONG, a
        // big-endian 6 would come out as 0x00060000.
        const std::uint32_t value = type == short_type ? tiff.u16(entry + 8) : tiff.u32(entry + 8);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

void UprightRows::turn_streamed(std::uint8_t* rows, std::uint32_t count) const {
    if (orientation_ != 2) return;
    for (std::uint32_t k = 0; k < count; ++k) {
        std::uint8_t* row = rows + std::size_t{k} * stored_width_ * 4;
        // Stops at half the row, or the pixels would be swapped back. With a width of 5, pixels 0
        // and 4 then 1 and 3 change places, and 2 stays.
        for (std::uint32_t x = 0; x < stored_width_ / 2; ++x) {
            std::swap_ranges(row + 4 * x, row + 4 * x + 4, row + 4 * (stored_width_ - 1 - x));
        }
    }
}

void UprightRows::from_whole(const std::uint8_t* stored, int channels, std::uint32_t first,
                             std::uint32_t count, std::uint8_t* out) {
    const std::size_t row_bytes = std::size_t{width()} * 4;
    if (!swaps_axes()) {
        turn_rows(stored, channels, first, count, out);
        return;
    }
    while (count > 0) {
        // tile_rows_ starts at 0, so the first call always fills the tile.
        if (first < tile_first_ || first >= tile_first_ + tile_rows_) {
            tile_first_ = first;
            // At least one row, even if it is longer than tile_bytes, and none past the last. Rows
            // of 16000 bytes give tiles of 524. The unsigned subtraction relies on callers keeping
            // first + count within height().
            tile_rows_ = static_cast<std::uint32_t>(std::min<std::size_t>(
                std::max<std::size_t>(tile_bytes / row_bytes, 1), height() - first));
            tile_.resize(tile_rows_ * row_bytes);
            turn_rows(stored, channels, tile_first_, tile_rows_, tile_.data());
        }
        const std::uint32_t given = std::min(count, tile_first_ + tile_rows_ - first);
        std::memcpy(out, &tile_[(first - tile_first_) * row_bytes], given * row_bytes);
        out += given * row_bytes, first += given, count -= given;
    }
}

void UprightRows::turn_rows(const std::uint8_t* stored, int channels, std::uint32_t first,
                            std::uint32_t count, std::uint8_t* out) const {
    // Upright pixel (x, y) is stored pixel (sx, sy) = (x0 + x * dx, y0 + x * dy): along an
    // upright row the stored position moves by one pixel along a row or a column.
    const std::int64_t w = stored_width_, h = stored_height_;
    std::vector<std::int64_t> starts;  // of each row asked for
    starts.reserve(count);
    // Depends on the orientation alone, so one step serves every row. For a stored picture 3 wide
    // and 2 high in orientation 6, upright row 0 starts at pixel 3 with step -3: it reads pixels 3
    // and 0, the left column from the bottom up.
    std::int64_t step = 1;
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::int64_t row = first + k;
        std::int64_t x0 = 0, y0 = 0, dx = 0, dy = 0;
        switch (orientation_) {
            case 2:
                x0 = w - 1, y0 = row, dx = -1;
                break;  // mirrored
            case 3:
                x0 = w - 1, y0 = h - 1 - row, dx = -1;
                break;  // turned 180°
            case 4:
                x0 = 0, y0 = h - 1 - row, dx = 1;
                break;  // flipped
            case 5:
                x0 = row, y0 = 0, dy = 1;
                break;  // transposed
            case 6:
                x0 = row, y0 = h - 1, dy = -1;
                break;  // turned 90° clockwise
            case 7:
                x0 = w - 1 - row, y0 = h - 1, dy = -1;
                break;  // transversed
            case 8:
                x0 = w - 1 - row, y0 = 0, dy = 1;
                break;  // turned 90° anticlockwise
            default:
                x0 = 0, y0 = row, dx = 1;
                break;  // as stored
        }
        starts.push_back(y0 * w + x0);
        step = dy * w + dx;
    }
    const auto copy = [&](std::int64_t stored_pixel, std::uint8_t* to) {
        const std::uint8_t* p = stored + stored_pixel * channels;
        to[0] = p[0];
        to[1] = p[1];
        to[2] = p[2];
        to[3] = channels == 4 ? p[3] : 255;
    };
    const std::size_t row_bytes = std::size_t{width()} * 4;
    if (step == 1 || step == -1) {
        for (std::uint32_t k = 0; k < count; ++k) {
            for (std::int64_t x = 0; x < width(); ++x)
                copy(starts[k] + x * step, out + k * row_bytes + 4 * x);
        }
        return;
    }
    // Along an upright row the stored position runs down a column: the rows are filled together,
    // a stored row at a time, so that the neighbouring pixels a stored row gives them are read
    // from memory once.
    for (std::int64_t x = 0; x < width(); ++x) {
        for (std::uint32_t k = 0; k < count; ++k)
            copy(starts[k] + x * step, out + k * row_bytes + 4 * x);
    }
}

}  // namespace veskaro
