// The picture formats this build reads, in the order file dialogs and help texts list them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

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

// The names of readable_picture_formats() joined by `separator`: "PNG、JPEG、WebP、GIF、SVG".
std::string readable_format_names(std::string_view separator);

}  // namespace veskaro
