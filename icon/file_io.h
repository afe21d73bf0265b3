// Whole-file reading and crash-safe file replacement. Every call that touches the
// operating system directly lives in file_io.cpp, so a port changes one file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "icon/icon_types.h"

namespace veskaro {

// A path as UTF-8 text, for messages.
std::string path_to_utf8(const std::filesystem::path& path);

// UTF-8 text as a path, on every platform.
std::filesystem::path path_from_utf8(std::string_view text);

// Reads the whole file into memory. Throws IconError naming the file and the cause.
Bytes read_whole_file(const std::filesystem::path& path);

// Writes `parts`, one after another, as the new content of `target`: into a temporary file in
// the target's own folder first, which is flushed, closed and then renamed over the target in
// one step. On any failure the temporary file is removed and the target keeps its old content
// (or stays absent). The folder is never created. A target that is a symbolic link gets its
// linked file replaced. Throws IconError naming the file and the cause.
void replace_file(const std::filesystem::path& target,
                  std::span<const std::span<const std::uint8_t>> parts);

}  // namespace veskaro
