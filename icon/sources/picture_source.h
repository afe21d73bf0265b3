// The one interface behind which every picture format is read. A raster source gives rows of
// straight 8-bit RGBA, top to bottom, already turned upright and converted to sRGB; a vector
// source draws the whole document at any size. open_picture (formats.h) tells the format by
// content.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "icon/icon_types.h"
#include "icon/picture_input.h"
#include "icon/svg_helper.h"

namespace veskaro {

class RasterSource {
  public:
    virtual ~RasterSource() = default;

    // The picture's size as shown, after its orientation is applied.
    virtual std::uint32_t width() const = 0;
    virtual std::uint32_t height() const = 0;

    // Writes up to `max_rows` next rows into `out` (width × 4 bytes each) and returns how many;
    // 0 once every row has been given. Throws IconError naming the source and the cause.
    virtual std::uint32_t read_rows(std::uint8_t* out, std::uint32_t max_rows) = 0;
};

// Where a vector picture is drawn on its canvas, in pixels from the canvas's top left corner.
struct DrawingArea {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

class VectorSource {
  public:
    virtual ~VectorSource() = default;

    // The document's own size in pixels; only its proportions matter here.
    virtual double width() const = 0;
    virtual double height() const = 0;

    // A transparent canvas of `canvas` pixels with the whole document drawn onto `area`,
    // stretched to it if their proportions differ. Throws IconError when drawing fails.
    virtual RgbaImage draw(IconSize canvas, const DrawingArea& area) = 0;
};

// A picture whose format was told by its content: exactly one of `raster` and `vector` is set.
struct OpenedPicture {
    // What reading the picture needs kept while it is read: the input, when open_picture made it;
    // an icon's bytes, for the entry opened from them.
    std::vector<std::shared_ptr<const void>> kept{};
    std::string_view format{};  // its name in the format table, e.g. "JPEG"
    std::unique_ptr<RasterSource> raster{};
    std::unique_ptr<VectorSource> vector{};
    // For a raster picture, the bytes of the file that hold it: up to the end of its picture data
    // (PNG's IEND, JPEG's end of image, the data of GIF's and WebP's first frame), without what
    // a reader skips (PNG's text and other chunks no pixel needs, JPEG's APPn and COM segments,
    // GIF's extensions, WebP's metadata chunks). What the work bound counts, so that bytes
    // beside the picture buy no work.
    std::uint64_t picture_bytes = 0;
};

// `picture` centred on a transparent square of its longer side, starting ⌊difference / 2⌋ pixels
// in; a square picture is given back as it is.
std::unique_ptr<RasterSource> padded_to_square(std::unique_ptr<RasterSource> picture);

// Throws IconError naming `source_name` when the raster picture `picture`, held in
// `picture_bytes` of its file (OpenedPicture::picture_bytes), is beyond the bounds every job
// keeps to (icon/limits.h): a side longer than max_side, or more pixels than work_allowance gives
// it. `padded` says that `picture` is the square a picture was padded to. Called between the
// header and the first rows.
void check_bounds(const RasterSource& picture, std::uint64_t picture_bytes, bool padded,
                  const std::string& source_name);

// Reads exactly `count` next rows of `picture.raster` into `out`. A source that gives out before
// its last row had a damaged file: throws IconError naming `source_name` and the format.
void read_exact_rows(const OpenedPicture& picture, const std::string& source_name,
                     std::uint8_t* out, std::uint32_t count);

// For an icon file (the format "ICO"), the entry it holds at exactly each of `sizes`, whole and
// as stored: of several at one size, the one with the most colours (the first of those). A size
// the icon does not hold gives an empty picture (width 0). Throws IconError as open_picture does,
// and for an entry beyond the bounds check_bounds keeps.
// The icon's bytes are read through `input`, up to the end of its last entry.
std::vector<RgbaImage> icon_entries_at(PictureInput& input, std::span<const IconSize> sizes);
std::vector<RgbaImage> icon_entries_at(std::span<const std::uint8_t> data,
                                       const std::string& source_name,
                                       std::span<const IconSize> sizes);

// The whole of a raster picture in memory, as its source gives it; for tests and small pictures.
// Throws IconError as open_picture does, and for a vector document or a picture whose data ends
// before its last row.
RgbaImage decode_picture(std::span<const std::uint8_t> data, const std::string& source_name);

}  // namespace veskaro
