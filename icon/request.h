// Whether a request may run, judged in one place: the command line and the window ask before a
// job, so that a refusal comes at once and a question is asked where one helps; run_icon_job and
// run_icon_set ask again themselves. Where the icons go is named here too.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "icon/icon_job.h"
#include "icon/icon_set.h"
#include "icon/icon_types.h"

namespace veskaro {

// The first refusal of `job`, or none when it may run. In this order, each of its kind:
// - usage: sizes that are not 1 to max_icon_sizes sizes of sides 1 to max_icon_side, each once;
//   a picture drawn for a size that is not among them, or two for one size.
// - output_is_a_source: the output is a picture drawn for a size, or the source itself (through
//   any link, or a standard stream redirected to it); a source this program cannot read at all
//   says that first. output_is_the_source_icon instead when the source is an icon file, unless
//   the job allows remaking it in place.
// - output_not_writable: writing the output is bound to fail (check_target_writable), its folder
//   missing or not a folder among it.
// - output_not_an_icon: the output exists and is not an icon file, unless the job allows it.
// Reads no more than the first bytes of the source and of the output.
[[nodiscard]] std::optional<IconError> check_icon_job(const IconJob& job);

// The refusal of a set as a whole, or none: its sizes (usage, as check_icon_job), an output
// folder that is missing or is not a folder (output_not_writable, check_output_folder). Each
// picture is judged by check_icon_job as its job starts.
[[nodiscard]] std::optional<IconError> check_icon_set(const IconSetJob& set);

// Whether writing `output` would write over the file `source` is read from, compared by the
// file's identity (device and file number), not by name: the same name, a symbolic or hard link
// to it. Either may be standard_stream: standard input redirected from the output file, standard
// output redirected to the source file (`1<>logo.png`, `>>logo.png`), or both standard streams
// on one file.
bool writes_over_source(const std::filesystem::path& source, const std::filesystem::path& output);

// Whether writing the icon to `output` would replace an existing file that is not an icon: a
// regular file, through any symbolic links, that is not empty and does not begin as an icon file
// does, or that cannot be read to tell. Standard output, a missing name, a device or a FIFO never
// is. A job refuses such an output unless IconJob::may_replace_non_icon allows it.
bool would_replace_non_icon(const std::filesystem::path& output);

// Whether `path` is a regular file, through any symbolic links, that begins as an icon file does:
// a picture whose entries at the icon's sizes a job keeps (EncodeOptions::resample_all).
bool is_icon_file(const std::filesystem::path& path);

// The icon file named after `picture` in `folder`: NAME.ico, NAME being the picture's file name
// less its suffix (file_stem). Each picture's of a set, and the command line's default output
// (in the current folder, an empty `folder`).
std::filesystem::path icon_output_for(const std::filesystem::path& picture,
                                      const std::filesystem::path& folder);

// The icon file for a name the user typed (icon_file_name) in `folder`; a name that is a whole
// path of its own stays one. The window's output for one picture.
std::filesystem::path icon_output_typed(const std::filesystem::path& folder,
                                        std::string_view typed_name);

}  // namespace veskaro
