// The Windows icon container: entries as PNG streams, or as BMP made for the icon.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "icon/icon_types.h"

namespace veskaro {

// A picture as an icon's BMP entry: a BITMAPINFOHEADER whose height counts the rows twice, the
// 32-bit BGRA rows bottom to top, then the AND mask (1 where alpha is 0). A pixel whose alpha is
// 0 is stored black, so that a reader that goes by the mask (as Windows does for a picture whose
// alpha is 0 everywhere) shows the background through it.
Bytes icon_bmp_entry(const RgbaImage& image);

// The 6-byte header and one 16-byte directory entry per size, for entries (PNG streams or BMP
// entries, icon_data_pieces) that follow
// them end to end in the same order. Throws std::invalid_argument when the counts differ or
// the values do not fit the format's fields.
Bytes ico_header_and_directory(std::span<const IconSize> sizes,
                               std::span<const Bytes> icon_data_pieces);

// The whole icon file in memory: the header, the directory, then every entry unchanged.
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
