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
// kind is what callers and tests branch on. Each sentence of icon/messages.h belongs to one kind.
class IconError : public std::runtime_error {
  public:
    enum class Kind {
        // None of those below: a failure no caller tells apart.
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
        // The output, or the folder it goes to, cannot take the icon: a folder, a missing folder,
        // a read-only file, a link to nothing, a name Windows keeps; found before anything is
        // written.
        output_not_writable,

        // Nothing is at the picture's name.
        source_missing,
        // Something is there that cannot be read as a picture file: a folder, a FIFO or a device,
        // a name Windows keeps, a file the system refuses to read or fails reading.
        source_unreadable,
        // The file is empty, damaged, cut short, or holds no picture.
        source_damaged,
        // A format, or a kind of a format, that this build does not read.
        source_not_supported,
        // The picture is beyond the bounds of icon/limits.h: its sides, its pixels, its work.
        source_too_large,
        // Memory ran out while the picture was read or worked on.
        out_of_memory,
        // A picture drawn for a size is smaller than that size.
        hand_drawn_too_small,
        // An SVG document that could not be drawn, or not within the limits of its drawing.
        svg_not_drawn,
        // The program that draws SVG is missing, cannot start, or broke the rules it keeps with
        // this one: reinstalling helps.
        svg_helper_failed,

        // Writing the icon failed on the way (a full disk, a closed pipe...); the output keeps
        // its content.
        writing_failed,
        // A picture of a set whose icon would overwrite another picture's work.
        set_conflict,
    };

    explicit IconError(const std::string& message, Kind kind = Kind::other)
        : std::runtime_error(message), kind_(kind) {}

    Kind kind() const { return kind_; }

  private:
    Kind kind_;
};

}  // namespace veskaro
