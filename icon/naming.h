// How names and size lists are written, shared by the window and the command line.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "icon/icon_types.h"

namespace veskaro {

// The name that stands for standard input as a source and standard output as an output.
inline constexpr std::string_view standard_stream = "-";

inline bool is_standard_stream(const std::filesystem::path& path) {
    return path == standard_stream;
}

// A path as UTF-8 text, for messages.
std::string path_to_utf8(const std::filesystem::path& path);

// UTF-8 text as a path, on every platform.
std::filesystem::path path_from_utf8(std::string_view text);

// The last path component less its suffix. The suffix begins at the last dot, unless that dot
// is the first or the last character: "my.logo.png" gives "my.logo", ".png" and "file." stay.
std::string file_stem(std::string_view file_name);

// Removes white space from both ends of UTF-8 text: the ASCII controls 9 to 13 and 28 to 31,
// the blank, and the Unicode spaces (U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000).
std::string trim_white_space(std::string_view text);

// The icon file's path for a name typed by the user: trimmed, "output" when nothing remains,
// then ".ico" appended whatever the name already ends in.
std::string icon_file_name(std::string_view raw_name);

// Each size as width×height, joined by `separator`: "16×16、32×32" with "、".
std::string sizes_text(std::span<const IconSize> sizes, std::string_view separator);

// UTF-8 text, such as a file name, made safe to show in a terminal or a box: the control
// characters (U+0000 to U+001F, U+007F, U+0080 to U+009F), the marks that reverse the direction
// of text (U+202A to U+202E, U+2066 to U+2069) and bytes that are not UTF-8 are shown as escapes:
// \n, \r and \t, \xHH for other bytes, \uHHHH for other characters. Everything else, a
// backslash included, stays as it is.
std::string escape_control_characters(std::string_view text);

}  // namespace veskaro
