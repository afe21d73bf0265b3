// Every sentence the icon core shows its users, worded in one place. A failure to read the source
// is reading_failure with one of the reading causes; a failure to write the icon is
// writing_failure with one of the writing causes. Each cause carries its family
// (IconError::Kind), so that the failure made from it does too. A library's own words, where a
// message carries them, come in parentheses after the Chinese cause.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "icon/icon_types.h"

namespace veskaro {

// Why something failed: its family and its words. A cause that arises in reading and in writing
// alike (system_cause, reserved_name_cause) has no family of its own (Kind::other): the failure
// it is given to names it, reading_failure source_unreadable, writing_failure and
// standard_output_failure writing_failed, output_folder_failure output_not_writable.
struct Cause {
    IconError::Kind kind = IconError::Kind::other;
    std::string text;
};

// --- Reading the source picture -------------------------------------------------------------

// The one wording of a failure to read a source picture; `source_name` is the file as the user
// knows it.
IconError reading_failure(const std::string& source_name, const Cause& cause);

// How messages name standard input when the picture comes from it.
std::string standard_input_name();

// The file is empty.
Cause empty_file_cause();

// The name leads to nothing, or to a folder.
Cause missing_file_cause();
Cause folder_not_file_cause();

// The name leads to something that is neither a file nor a folder: a FIFO, a device, a socket,
// which could hold the reading without end.
Cause not_a_file_cause();

// A name Windows keeps for a device (NUL, AUX, COM1…) or would shorten (a final dot or blank):
// it never names a file there. For a source and for an output alike.
Cause reserved_name_cause();

// A source of no known length (a pipe, a device) went on past limits::unsized_source_bytes.
Cause endless_source_cause();

// The picture's data is damaged or ends early; `library_text` is the decoder's own words, shown
// in parentheses when there are any (trimmed of the blanks and line breaks around them).
Cause damaged_cause(std::string_view format, std::string_view library_text);

// The data ends before the picture's last row.
Cause ended_early_cause(std::string_view format);

// The file holds no picture at all (only tables, or only extensions).
Cause no_image_cause(std::string_view format);

// The header gives the picture no pixels: a width or height of 0.
Cause empty_picture_cause(std::string_view format);

// The header claims more pixels than the file's data could ever describe.
Cause implausible_cause(std::string_view format, std::uint64_t width, std::uint64_t height);

// The file's picture data runs on far beyond the `most_bytes` its header leaves room for (see
// limits::png_most_picture_bytes).
Cause longer_than_picture_cause(std::string_view format, std::uint64_t most_bytes);

// The picture needs more memory than limits::whole_picture_bytes allows one job to hold.
Cause too_large_cause(std::uint64_t width, std::uint64_t height);

// A side beyond limits::max_side; `padded` when it is the square the picture was padded to.
Cause side_too_long_cause(std::uint64_t width, std::uint64_t height, bool padded);

// More pixels than limits::work_allowance gives the picture's data; names the limit and a way
// out. `padded` when it is the square the picture was padded to.
Cause too_much_work_cause(std::uint64_t width, std::uint64_t height, bool padded);

// A JPEG whose scans, `scans` of them read so far, cost more than limits::work_allowance or
// number more than limits::jpeg_max_scans.
Cause too_many_scans_cause(std::uint64_t scans);

// A kind of a format that its library does not read: "12位、无损或分层编码的JPEG".
// `readable_formats` lists what is read ("PNG、JPEG、WebP"), as every "not read" cause does.
Cause unsupported_kind_cause(std::string_view kind, std::string_view readable_formats);

// Memory ran out while the picture was being read or worked on: the one sentence for it,
// whichever step it ran out in.
Cause out_of_memory_cause();

// Apple's CgBI variant of PNG, which only iOS reads.
Cause apple_cgbi_cause();

// A vector document where pixels were asked for.
Cause vector_not_raster_cause();

// A format this program knows but this build does not read, e.g. a WebP picture in a build
// without libwebp.
Cause not_built_cause(std::string_view format, std::string_view readable_formats);

// A Windows cursor (CUR) given as the picture: it is not read, and another format is advised.
Cause cursor_cause(std::string_view readable_formats);

// A format this program does not read at all, named by `description` ("苹果图标（ICNS）"); empty
// when nothing was recognised.
Cause not_readable_cause(std::string_view description, std::string_view readable_formats);

// --- Drawing an SVG document, which its own helper process does (svg_helper/) -------------------

// The document, after gzip for SVGZ, is beyond limits::svg_document_bytes.
Cause svg_too_large_cause();

// The document's width or height is 0, which the SVG rules say disables its drawing.
Cause svg_nothing_to_draw_cause();

// The document is not well-formed XML: where (line and column from 1; 0 when not known), which
// fault by libxml2's number (xmlParserErrors; 0 when not known), and libxml2's own words.
Cause svg_syntax_error_cause(std::uint32_t line, std::uint32_t column, std::uint32_t syntax_error,
                             std::string_view library_text);

// librsvg parsed the document but could not draw it; `library_text` is its own words.
Cause svg_drawing_failed_cause(std::string_view library_text);

// The program that draws SVG is not at `helper`, beside the running program, or no program said
// where it is (`helper` empty).
Cause svg_helper_missing_cause(const std::filesystem::path& helper);

// The program that draws SVG at `helper` could not be started: `error` is the system's cause.
// Reinstalling is advised only where the helper itself is at fault (not runnable, not a program
// for this computer), never for a limit of the system's.
Cause svg_helper_not_started_cause(const std::filesystem::path& helper,
                                   const std::error_code& error);

// The program that draws SVG ended as it started: `loader_text` is what its loader said (a library
// it needs that cannot be loaded, say), and `out_of_memory` whether that says memory ran short.
Cause svg_helper_not_loaded_cause(std::string_view loader_text, bool out_of_memory);

// The program that draws SVG belongs to another version of this program.
Cause svg_helper_version_cause();

// The program that draws SVG answered against the rules both sides keep (icon/svg_protocol.h).
enum class SvgReplyFault {
    size,            // a document size of 0, negative or not finite
    text_too_long,   // words longer than svg_protocol::max_text_bytes
    unknown_status,  // a status that is not one of the protocol's
};
Cause svg_broken_reply_cause(SvgReplyFault fault);

// The drawing was stopped by one of its limits, or its process died: each begins with
// "这个SVG无法安全绘制：" and says which. The memory sentence says 内存不足 too.
Cause svg_memory_limit_cause(std::uint64_t limit_bytes);
Cause svg_time_limit_cause(std::uint32_t seconds);
Cause svg_processor_limit_cause(std::uint32_t seconds);
Cause svg_crash_cause(std::string_view signal_name);
Cause svg_helper_exit_cause(int exit_code);
// A wall around the drawing, which the system offers, could not be put up; `helper_text` says
// which, with the system's words.
Cause svg_sandbox_failed_cause(std::string_view helper_text);
// The drawing made a call outside the filter's list: the system ended the helper for it, or in a
// build whose filter traps the helper named the call in `helper_text`.
Cause svg_call_not_allowed_cause(std::string_view helper_text);

// --- Writing the icon -----------------------------------------------------------------------

// The one wording of a failure to write the icon file `target`.
IconError writing_failure(const std::filesystem::path& target, const Cause& cause);

// Writing to standard output failed.
IconError standard_output_failure(const Cause& cause);

// The system's error as a cause: the common ones in Chinese, the system's own text for the rest.
Cause system_cause(const std::error_code& error);

// What the target is, or where it lies, that keeps it from being written.
Cause target_is_folder_cause();
Cause read_only_cause();
Cause no_new_file_cause(const Cause& system);

// Writing in place needs the old content to fall back on.
Cause old_content_unreadable_cause(const Cause& system);
// Writing in place failed and the old content could not be written back either.
Cause not_restored_cause(const Cause& failure, const Cause& restoring);

// The target is a symbolic link whose file does not exist.
Cause link_to_nothing_cause();

// Writing `output` would write over `source` (either may be standard_stream): the output is
// the source picture itself, or the file standard input reads; or standard output was redirected
// to the source picture, or to the file standard input reads. Of `kind`, output_is_a_source or
// output_is_the_source_icon.
IconError output_is_source(const std::filesystem::path& source, const std::filesystem::path& output,
                           IconError::Kind kind);

// A source this program cannot read, given as its own output: `unreadable`, the failure that
// says it cannot be read, comes first, then the request for another output name.
IconError unreadable_source_as_output(const IconError& unreadable);

// The output exists and is not an icon file (or cannot be read to tell): replacing it would
// lose what it holds. Of kind IconError::Kind::output_not_an_icon.
IconError output_not_an_icon(const std::filesystem::path& output);

// The one wording of a picture of a set that is not made because its icon file `output` would
// overwrite another picture's work: names the picture, its icon file and the cause below.
IconError set_picture_failure(const std::filesystem::path& picture,
                              const std::filesystem::path& output, const Cause& cause);

// Another picture of the same set, `earlier`, is written to the icon file of the same name.
Cause same_output_in_set_cause(const std::filesystem::path& earlier);

// The icon file is, through a link, `picture`, another picture of the same set.
Cause output_is_picture_of_set_cause(const std::filesystem::path& picture);

// The icon file is, through a link, `output`, the icon file of `earlier` in the same set.
Cause output_of_another_in_set_cause(const std::filesystem::path& earlier,
                                     const std::filesystem::path& output);

// The folder an icon, or a set of icons, goes to is missing or is not a folder.
IconError output_folder_failure(const std::filesystem::path& folder, const Cause& cause);
Cause missing_folder_cause();
Cause file_not_folder_cause();

// --- Requests no job can run (IconError::Kind::usage) -----------------------------------------

// An icon of `count` sizes: none, or more than max_icon_sizes.
IconError size_count_refusal(std::size_t count);

// A size with a side of 0 or beyond max_icon_side.
IconError size_side_refusal(IconSize size);

// A size asked for more than once.
IconError repeated_size_refusal(IconSize size);

// `picture`, drawn for `size`, which is not among the icon's `sizes`.
IconError hand_drawn_size_not_made(const std::filesystem::path& picture, IconSize size,
                                   std::span<const IconSize> sizes);

// Two pictures, `first` and `second`, drawn for one `size`.
IconError hand_drawn_twice(IconSize size, const std::filesystem::path& first,
                           const std::filesystem::path& second);

// --- Pictures drawn for one size ------------------------------------------------------------

// The picture drawn for `size` is smaller than it.
IconError hand_drawn_too_small(const std::string& picture_name, std::uint64_t width,
                               std::uint64_t height, IconSize size);

// The note for a picture drawn for `size` but larger than it, which is resampled to it.
std::string hand_drawn_resampled_note(const std::string& picture_name, std::uint64_t width,
                                      std::uint64_t height, IconSize size);

// --- What the picture gives the icon ----------------------------------------------------------

// A picture of `width` × `height` that is not square, stretched to the square sizes. A front end
// adds how to keep the proportions there.
std::string stretched_note(std::uint64_t width, std::uint64_t height);

// A raster picture of `width` × `height` from which `sizes`, larger than it, were enlarged.
std::string enlarged_note(std::uint64_t width, std::uint64_t height,
                          std::span<const IconSize> sizes);

// The images of `sizes` have no visible pixel.
std::string invisible_note(std::span<const IconSize> sizes);

// The PNG encoder failed; `library_text` is its own words.
std::string png_encoding_failure_text(std::string_view library_text);

// "W×H 像素".
std::string pixels_text(std::uint64_t width, std::uint64_t height);

}  // namespace veskaro
