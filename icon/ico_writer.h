// The Windows icon container with PNG-compressed entries.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "icon/icon_types.h"

namespace veskaro {

// The 6-byte header and one 16-byte directory entry per size, for PNG streams that follow
// them end to end in the same order. Throws std::invalid_argument when the counts differ or
// the values do not fit the format's fields.
Bytes ico_header_and_directory(std::span<const IconSize> sizes,
                               std::span<const Bytes> icon_data_pieces);

// The whole icon file in memory: the header, the directory, then every PNG stream unchanged.
Bytes build_ico(std::span<const IconSize> sizes, std::span<const Bytes> icon_data_pieces);

// Writes the icon file at `output_path`, replacing an existing file only once the new one is
// complete (see replace_file), and returns its length in bytes. Everything is computed before the
// file is touched.
std::uint64_t write_ico_file(const std::filesystem::path& output_path,
                             std::span<const IconSize> sizes,
                             std::span<const Bytes> icon_data_pieces);

// Writes the icon file to standard output (see write_standard_output) and returns its length in
// bytes.
std::uint64_t write_ico_to_standard_output(std::span<const IconSize> sizes,
                                           std::span<const Bytes> icon_data_pieces);

}  // namespace veskaro
