// Values shared by every part of the icon core.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace veskaro {

using Bytes = std::vector<std::uint8_t>;

struct IconSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const IconSize&, const IconSize&) = default;
};

// The sizes of every icon, in the order of the file's directory and of every text that lists them.
inline constexpr std::array<IconSize, 5> ICON_SIZES{{
    {16, 16},
    {32, 32},
    {48, 48},
    {64, 64},
    {128, 128},
}};

// How an icon file stores its entries. `png`: every entry a PNG stream. `classic`: Windows' own
// layout, which Windows XP and programs and resource compilers that read only bitmaps read: the
// sizes below 256 as 32-bit BMP with an AND mask made from the alpha, 256 and more as PNG.
enum class IconLayout { png, classic };

// An 8-bit picture with straight (not premultiplied) alpha, rows top to bottom, R G B A per pixel.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Bytes pixels;
};

// Whether any pixel of `image` has an alpha above 0: a picture without one shows nothing.
inline bool has_visible_pixel(const RgbaImage& image) {
    for (std::size_t alpha = 3; alpha < image.pixels.size(); alpha += 4) {
        if (image.pixels[alpha] != 0) return true;
    }
    return false;
}

// Every failure of the icon core: the message is written for the user and shown unchanged; the
// kind is what callers and tests branch on.
class IconError : public std::runtime_error {
  public:
    enum class Kind {
        other,
        // The request is not one a job can run: its sizes, or its pictures drawn for sizes, as
        // check_icon_job judges them. The command line reports it as a usage error.
        usage,
        // The output is a picture the job reads, or standard output is: never replaced.
        output_is_a_source,
        // The output is the picture itself, an icon file, which a job remakes in place when
        // IconJob::may_replace_source_icon says so (the window's question).
        output_is_the_source_icon,
        // The output exists and is not an icon file: replaced when IconJob::may_replace_non_icon
        // says so (veskaro-cli --force, the window's question).
        output_not_an_icon,
        // The output, or the folder of a set's icons, cannot take the icon: writing it is bound
        // to fail.
        output_not_writable,
    };

    explicit IconError(const std::string& message, Kind kind = Kind::other)
        : std::runtime_error(message), kind_(kind) {}

    Kind kind() const { return kind_; }

  private:
    Kind kind_;
};

}  // namespace veskaro
