// Helpers shared by the tests: temporary folders, generated pictures and PNG files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "icon/icon_types.h"
#include "icon/image_preparation.h"
#include "icon/svg_helper.h"

namespace veskaro::testing {

// A fresh folder removed with everything in it when the object goes.
class TemporaryFolder {
  public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const;

  private:
    std::filesystem::path path_;
};

// A picture of random pixels; `transparent_border` pixels at each edge get alpha 0 with random
// colours, the worst case for colours bleeding in from transparent pixels.
RgbaImage random_picture(std::uint32_t width, std::uint32_t height, std::uint32_t seed,
                         std::uint32_t transparent_border = 0);

// How a PNG file stores its pixels, to write files of every layout.
struct PngLayout {
    std::uint8_t color_type = 6;
    std::uint8_t bit_depth = 8;
    bool interlaced = false;
};

// A PNG file of the given layout with `raw` holding its packed rows (big-endian samples for 16
// bits), and optional PLTE entries (RGB triples), tRNS chunk data and ICC profile (iCCP).
Bytes write_png(std::uint32_t width, std::uint32_t height, PngLayout layout,
                const std::vector<std::uint8_t>& raw, const std::vector<std::uint8_t>& palette = {},
                const std::vector<std::uint8_t>& transparency = {},
                const std::vector<std::uint8_t>& icc_profile = {});

// `png` with one more chunk, of `type` and `data`, just before its image data.
Bytes with_png_chunk(const Bytes& png, std::string_view type, const Bytes& data);

// `png`, whose image data is one IDAT chunk, with that data split into chunks of `bytes` each.
Bytes with_image_data_split(const Bytes& png, std::size_t bytes);

// True when `bytes` begin with the 8-byte PNG signature.
bool begins_with_png_signature(std::span<const std::uint8_t> bytes);

// The plain RGBA8 PNG file of a picture.
Bytes write_rgba_png(const RgbaImage& picture);

// An EXIF block as JPEG's APP1 carries it ("Exif\0\0" and TIFF data) holding one orientation
// tag, in either byte order.
Bytes exif_with_orientation(int orientation, bool big_endian = true);

// How a JPEG fixture is written with libjpeg: `components` is 1 (grey), 3 (RGB, stored as
// YCbCr) or 4 (CMYK, stored as written, behind an Adobe marker).
struct JpegOptions {
    int quality = 95;
    bool progressive = false;
    bool arithmetic = false;
    Bytes exif;         // APP1 content, when not empty
    Bytes icc_profile;  // APP2 markers, when not empty
};
Bytes write_jpeg(std::uint32_t width, std::uint32_t height, int components, const Bytes& samples,
                 const JpegOptions& options = {});

// A still WebP file through libwebp, lossless or at `quality`, with optional ICCP and EXIF chunks
// (EXIF as TIFF data, without the JPEG prefix).
struct WebpOptions {
    bool lossless = true;
    float quality = 90;
    Bytes exif;
    Bytes icc_profile;
};
Bytes write_webp(const RgbaImage& picture, const WebpOptions& options = {});

// An animated WebP of lossless frames on a canvas, each frame at its even offset.
struct WebpFrame {
    RgbaImage picture;
    std::uint32_t x = 0, y = 0;
};
Bytes write_animated_webp(std::uint32_t canvas_width, std::uint32_t canvas_height,
                          const std::vector<WebpFrame>& frames);

// A GIF through giflib: a global colour table (RGB triples) and frames of indices, each with
// its position, optional transparent index and interlacing.
struct GifFrame {
    std::uint32_t left = 0, top = 0, width = 0, height = 0;
    std::vector<std::uint8_t> indices;  // width × height, rows top to bottom
    int transparent = -1;
    bool interlaced = false;
};
Bytes write_gif(std::uint32_t screen_width, std::uint32_t screen_height,
                const std::vector<std::uint8_t>& palette, const std::vector<GifFrame>& frames);

// ICC profiles made with lcms2, each moving a known colour: RGB whose red and green primaries
// are swapped (sRGB red is shown green), grey with a linear tone curve, and CMYK where full
// cyan ink shows as sRGB magenta and full magenta as cyan (ideal inks otherwise).
Bytes swapped_red_green_profile();
Bytes linear_grey_profile();
Bytes swapped_cyan_magenta_profile();

// An RGB profile whose D2B1 tag (a multi-process-element tag, read for the relative colorimetric
// intent) lists one element `repeats` times: a 3-by-3 identity matrix, or with `grid` a 33³ grid
// of 3 floats per point (431 KB). What lcms2 costs for it grows with `repeats`, the file barely.
Bytes repeated_element_profile(std::uint32_t repeats, bool grid);

// The gzip stream of `bytes`.
Bytes gzip(const Bytes& bytes);

// The picture another program decodes from `input`: the shell command gets the input's path for
// {in} and the output's for {out}, which is read as PNG, or as PNM when `output_name` ends in
// .pnm. Fails the calling test when the program fails. POSIX shells only.
RgbaImage decoded_by(const std::string& command, const Bytes& input,
                     const std::string& output_name = "out.png");

void write_file(const std::filesystem::path& path, const Bytes& bytes);
Bytes read_file(const std::filesystem::path& path);

// `length` bytes in a pattern that `seed` shifts, so that two contents tell apart.
Bytes content_of(std::size_t length, std::uint8_t seed);

// The message of the IconError that `action` throws, or "" when it throws none.
std::string failure_of(const std::function<void()>& action);

// The message of a refusal, or "" for none.
std::string message_of(const std::optional<IconError>& refusal);

bool holds(const std::string& text, const std::string& part);

std::uint32_t read_u16(const Bytes& bytes, std::size_t offset);
std::uint32_t read_u32(const Bytes& bytes, std::size_t offset);

// The helper that draws SVG as this build made it, under the programs' limits; no program where
// the build draws no SVG. And the default options with it, for a job that may meet an SVG.
SvgHelper svg_helper();
EncodeOptions with_svg_helper(EncodeOptions options = {});

}  // namespace veskaro::testing

namespace veskaro {

// A kind by its name in test failures.
void PrintTo(IconError::Kind kind, std::ostream* out);

}  // namespace veskaro
