// The Windows icon container with PNG-compressed entries.
#pragma once

#include <filesystem>
#include <span>

#include "icon/icon_types.h"

namespace veskaro {

// The 6-byte header and one 16-byte directory entry per size, for PNG streams that follow
// them end to end in the same order. Throws std::invalid_argument when the counts differ or
// the values do not fit the format's fields.
Bytes ico_header_and_directory(std::span<const IconSize> sizes, std::span<const Bytes> pieces);

// The whole icon file in memory: the header, the directory, then every stream unchanged.
Bytes build_ico(std::span<const IconSize> sizes, std::span<const Bytes> pieces);

// Writes the icon file at `output_path`, replacing an existing file only once the new one is
// complete (see replace_file). Everything is computed before the file is touched.
void write_ico_file(const std::filesystem::path& output_path, std::span<const IconSize> sizes,
                    std::span<const Bytes> icon_data_pieces);

}  // namespace veskaro
