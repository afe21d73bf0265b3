// Writing an icon file so that no file is ever lost: the old content stays until the new one is
// whole. The steps are here; the operating system's own calls are in icon/platform/, one file per
// system.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <system_error>

#include "icon/icon_types.h"

namespace veskaro {

// The refusal, naming `target` and the cause, when writing it is bound to fail, as replace_file
// finds before it writes anything: a folder, a symbolic link to nothing (written through, it
// would make a file elsewhere), a folder that is missing or is not one (check_output_folder), a
// read-only or unwritable file, a new name in a folder that takes no new file. Of kind
// IconError::Kind::output_not_writable. Asked before the picture is read, so that such a refusal
// comes at once.
[[nodiscard]] std::optional<IconError> check_target_writable(const std::filesystem::path& target);

// The refusal of `folder` (the current one when empty) as the place of a new icon file: it is
// missing, or it is not a folder. Of kind IconError::Kind::output_not_writable.
[[nodiscard]] std::optional<IconError> check_output_folder(const std::filesystem::path& folder);

// Puts `bytes` into `file` at its position and returns the system's error when not all of them
// arrived. The writing functions below take it as a parameter, so that tests can make a write
// fail part-way, as a full disk does, on every system; write_bytes is the real one.
using WriteStep = std::function<std::error_code(std::FILE* file, std::span<const std::uint8_t>)>;
std::error_code write_bytes(std::FILE* file, std::span<const std::uint8_t> bytes);

// Writes `parts`, one after another, as the new content of `target`, and never loses the old one.
// First refuses what check_target_writable refuses, and throws that refusal.
// - A regular file or a new name: into a hidden temporary file with a short random name in the
//   target's folder, created exclusively, which takes over the old file's permission bits (and
//   owner and group where the system allows it), is flushed to the disk and then renamed over
//   the target in one step; the folder is flushed after the rename. On failure the temporary
//   file is removed and the target keeps its old content (or stays absent).
// - A regular file in a folder that takes no new file, while the file itself may be written: in
//   place, see overwrite_in_place.
// - A target that exists and is neither a regular file nor a folder (a device, a FIFO): written
//   directly, never replaced.
// A symbolic link gets its linked file written; a link to nothing is refused. The temporary file
// is created and renamed by its name in the folder held open, so a path of any length the
// system takes for the target works the same. The folder is never created. Throws IconError
// naming `target` and the cause.
void replace_file(const std::filesystem::path& target,
                  std::span<const std::span<const std::uint8_t>> parts,
                  const WriteStep& write = write_bytes);

// Writes `parts` over the existing regular file `target` in place, from its start, and cuts it
// to their length. When that fails part-way, the old bytes, read before, are written back. The
// fallback of replace_file for a folder that takes no new file. Throws IconError naming
// `target`, the cause and, when even the old bytes could not be written back, that too.
void overwrite_in_place(const std::filesystem::path& target,
                        std::span<const std::span<const std::uint8_t>> parts,
                        const WriteStep& write = write_bytes);

// Writes `parts` to standard output in binary and flushes it; a closed pipe is an error, not the
// end of the process. Throws IconError naming 标准输出 and the cause.
void write_standard_output(std::span<const std::span<const std::uint8_t>> parts);

}  // namespace veskaro
