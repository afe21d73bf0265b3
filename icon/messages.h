// Every sentence the icon core shows its users, worded in one place. A failure to read the source
// is reading_failure with one of the causes below; a failure to write the icon is worded in
// file_io.cpp, beside the steps that fail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "icon/icon_types.h"

namespace veskaro {

// The one wording of a failure to read a source picture; `source_name` is the file as the user
// knows it.
IconError reading_failure(const std::string& source_name, const std::string& cause);

// The picture's data is damaged or ends early; `library_text` is the decoder's own words, shown
// in parentheses when there are any.
std::string damaged_cause(std::string_view format, std::string_view library_text);

// The data ends before the picture's last row.
std::string ended_early_cause(std::string_view format);

// The file holds no picture at all (only tables, or only extensions).
std::string no_image_cause(std::string_view format);

// The header claims more pixels than the file's data could ever describe.
std::string implausible_cause(std::string_view format, std::uint64_t width, std::uint64_t height);

// The picture needs more memory than the job may take, or than the system gave.
std::string too_large_cause(std::uint64_t width, std::uint64_t height);

// Memory ran out while the picture was being read or worked on.
std::string out_of_memory_cause();

// A format this program knows but this build does not read, e.g. a WebP picture in a build
// without libwebp.
std::string not_built_cause(std::string_view format);

// A format this program does not read at all; `format` is empty when nothing was recognised.
std::string not_readable_cause(std::string_view format);

}  // namespace veskaro
