// The picture formats: which this build reads, in the order file dialogs and help texts list
// them; how a file's format is told by its content; and opening a picture by it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "icon/messages.h"
#include "icon/sources/picture_source.h"

namespace veskaro {

struct PictureFormat {
    std::string_view name;                       // e.g. "JPEG", as messages name the format
    std::string_view description;                // e.g. "JPEG图像", for a file dialog's filter
    std::span<const std::string_view> patterns;  // e.g. "*.jpg", for a file dialog's filter
};

// Every format this build reads, PNG first.
std::span<const PictureFormat> readable_picture_formats();

// The name of the format `data` begins like, read by this build or not ("PNG", "WebP", "TIFF"),
// or an empty view when nothing is recognised: what open_picture goes by.
std::string_view format_of(std::span<const std::uint8_t> data);

// Enough of a file's start for format_of to tell every format by its signature; an SVG
// document's first element may lie further in, which open_picture reads on for.
inline constexpr std::size_t signature_bytes = 64;

// The names of readable_picture_formats() joined by `separator`: "PNG、JPEG、WebP、GIF、SVG".
std::string readable_format_names(std::string_view separator);

// Why a file that begins with `data` cannot be read, by its format alone: a format this build
// lacks, a cursor, a format this program does not read (named when it is recognised); none when
// it begins like a format this build reads. What open_picture refuses such a file with.
std::optional<Cause> unreadable_format_cause(std::span<const std::uint8_t> data);

// Opens the picture that `input` reads, which must outlive the result: only as much of the file
// is read as its reader asks for, and never more than its header allows. As below.
OpenedPicture open_picture(PictureInput& input, const std::filesystem::path& base_file = {},
                           const SvgHelper& svg_helper = {});

// Opens the picture in `data`, which must outlive the result. `base_file` is the file the data
// came from, if any: a vector document may load resources from that file's folder and below,
// never from anywhere else and never from the network. `svg_helper` draws an SVG document.
// Reads the header only (a vector document is parsed), so the pixels' cost comes with the first
// rows asked for. Throws IconError naming `source_name` and the cause: an empty file, a format
// that is not read (named when it is recognised), a damaged or implausible header.
OpenedPicture open_picture(std::span<const std::uint8_t> data, const std::string& source_name,
                           const std::filesystem::path& base_file = {},
                           const SvgHelper& svg_helper = {});

}  // namespace veskaro
