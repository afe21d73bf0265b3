// Every sentence the icon core shows its users, worded in one place. A failure to read the source
// is reading_failure with one of the reading causes; a failure to write the icon is
// writing_failure with one of the writing causes. A library's own words, where a message carries
// them, come in parentheses after the Chinese cause.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "icon/icon_types.h"

namespace veskaro {

// --- Reading the source picture -------------------------------------------------------------

// The one wording of a failure to read a source picture; `source_name` is the file as the user
// knows it.
IconError reading_failure(const std::string& source_name, const std::string& cause);

// How messages name standard input when the picture comes from it.
std::string standard_input_name();

// The file is empty.
std::string empty_file_cause();

// The name leads to nothing, or to a folder.
std::string missing_file_cause();
std::string folder_not_file_cause();

// The name leads to something that is neither a file nor a folder: a FIFO, a device, a socket,
// which could hold the reading without end.
std::string not_a_file_cause();

// A name Windows keeps for a device (NUL, AUX, COM1…) or would shorten (a final dot or blank):
// it never names a file there. For a source and for an output alike.
std::string reserved_name_cause();

// A source of no known length (a pipe, a device) went on past limits::unsized_source_bytes.
std::string endless_source_cause();

// The picture's data is damaged or ends early; `library_text` is the decoder's own words, shown
// in parentheses when there are any (trimmed of the blanks and line breaks around them).
std::string damaged_cause(std::string_view format, std::string_view library_text);

// The data ends before the picture's last row.
std::string ended_early_cause(std::string_view format);

// The file holds no picture at all (only tables, or only extensions).
std::string no_image_cause(std::string_view format);

// The header gives the picture no pixels: a width or height of 0.
std::string empty_picture_cause(std::string_view format);

// The header claims more pixels than the file's data could ever describe.
std::string implausible_cause(std::string_view format, std::uint64_t width, std::uint64_t height);

// The file's picture data runs on far beyond the `most_bytes` its header leaves room for (see
// limits::png_most_picture_bytes).
std::string longer_than_picture_cause(std::string_view format, std::uint64_t most_bytes);

// The picture needs more memory than limits::whole_picture_bytes allows one job to hold.
std::string too_large_cause(std::uint64_t width, std::uint64_t height);

// A side beyond limits::max_side; `padded` when it is the square the picture was padded to.
std::string side_too_long_cause(std::uint64_t width, std::uint64_t height, bool padded);

// More pixels than limits::work_allowance gives the picture's data; names the limit and a way
// out. `padded` when it is the square the picture was padded to.
std::string too_much_work_cause(std::uint64_t width, std::uint64_t height, bool padded);

// A JPEG whose scans, `scans` of them read so far, cost more than limits::work_allowance or
// number more than limits::jpeg_max_scans.
std::string too_many_scans_cause(std::uint64_t scans);

// A kind of a format that its library does not read: "12位、无损或分层编码的JPEG".
// `readable_formats` lists what is read ("PNG、JPEG、WebP"), as every "not read" cause does.
std::string unsupported_kind_cause(std::string_view kind, std::string_view readable_formats);

// Memory ran out while the picture was being read or worked on: the one sentence for it,
// whichever step it ran out in.
std::string out_of_memory_cause();

// Apple's CgBI variant of PNG, which only iOS reads.
std::string apple_cgbi_cause();

// A vector document where pixels were asked for.
std::string vector_not_raster_cause();

// A format this program knows but this build does not read, e.g. a WebP picture in a build
// without libwebp.
std::string not_built_cause(std::string_view format, std::string_view readable_formats);

// A Windows cursor (CUR) given as the picture: it is not read, and another format is advised.
std::string cursor_cause(std::string_view readable_formats);

// A format this program does not read at all, named by `description` ("苹果图标（ICNS）"); empty
// when nothing was recognised.
std::string not_readable_cause(std::string_view description, std::string_view readable_formats);

// --- Drawing an SVG document, which its own helper process does (svg_helper/) -------------------

// The document, after gzip for SVGZ, is beyond limits::svg_document_bytes.
std::string svg_too_large_cause();

// The document's width or height is 0, which the SVG rules say disables its drawing.
std::string svg_nothing_to_draw_cause();

// The document is not well-formed XML: where (line and column from 1; 0 when not known), which
// fault by libxml2's number (xmlParserErrors; 0 when not known), and libxml2's own words.
std::string svg_syntax_error_cause(std::uint32_t line, std::uint32_t column,
                                   std::uint32_t syntax_error, std::string_view library_text);

// librsvg parsed the document but could not draw it; `library_text` is its own words.
std::string svg_drawing_failed_cause(std::string_view library_text);

// The program that draws SVG is not at `helper`, beside the running program, or no program said
// where it is (`helper` empty).
std::string svg_helper_missing_cause(const std::filesystem::path& helper);

// The program that draws SVG at `helper` could not be started: `error` is the system's cause.
// Reinstalling is advised only where the helper itself is at fault (not runnable, not a program
// for this computer), never for a limit of the system's.
std::string svg_helper_not_started_cause(const std::filesystem::path& helper,
                                         const std::error_code& error);

// The program that draws SVG ended as it started: `loader_text` is what its loader said (a library
// it needs that cannot be loaded, say), and `out_of_memory` whether that says memory ran short.
std::string svg_helper_not_loaded_cause(std::string_view loader_text, bool out_of_memory);

// The program that draws SVG belongs to another version of this program.
std::string svg_helper_version_cause();

// The program that draws SVG answered against the rules both sides keep (icon/svg_protocol.h).
enum class SvgReplyFault {
    size,            // a document size of 0, negative or not finite
    text_too_long,   // words longer than svg_protocol::max_text_bytes
    unknown_status,  // a status that is not one of the protocol's
};
std::string svg_broken_reply_cause(SvgReplyFault fault);

// The drawing was stopped by one of its limits, or its process died: each begins with
// "这个SVG无法安全绘制：" and says which. The memory sentence says 内存不足 too.
std::string svg_memory_limit_cause(std::uint64_t limit_bytes);
std::string svg_time_limit_cause(std::uint32_t seconds);
std::string svg_processor_limit_cause(std::uint32_t seconds);
std::string svg_crash_cause(std::string_view signal_name);
std::string svg_helper_exit_cause(int exit_code);
// A wall around the drawing, which the system offers, could not be put up; `helper_text` says
// which, with the system's words.
std::string svg_sandbox_failed_cause(std::string_view helper_text);
// The drawing made a call outside the filter's list: the system ended the helper for it, or in a
// build whose filter traps the helper named the call in `helper_text`.
std::string svg_call_not_allowed_cause(std::string_view helper_text);

// --- Writing the icon -----------------------------------------------------------------------

// The one wording of a failure to write the icon file `target`.
IconError writing_failure(const std::filesystem::path& target, const std::string& cause);

// Writing to standard output failed.
IconError standard_output_failure(const std::string& cause);

// The system's error as a cause: the common ones in Chinese, the system's own text for the rest.
std::string system_cause(const std::error_code& error);

// What the target is, or where it lies, that keeps it from being written.
std::string target_is_folder_cause();
std::string folder_missing_cause(const std::filesystem::path& folder);
std::string not_a_folder_cause(const std::filesystem::path& folder);
std::string read_only_cause();
std::string no_new_file_cause(const std::string& system);

// Writing in place needs the old content to fall back on.
std::string old_content_unreadable_cause(const std::string& system);
// Writing in place failed and the old content could not be written back either.
std::string not_restored_cause(const std::string& failure, const std::string& restoring);

// The target is a symbolic link whose file does not exist.
std::string link_to_nothing_cause();

// The output is the source picture itself, or the file standard input reads; or standard output
// was redirected to the source picture, or to the file standard input reads.
std::string output_is_source_cause(const std::filesystem::path& source);
std::string output_is_standard_input_cause();
std::string standard_output_is_source_cause(const std::filesystem::path& source);
std::string standard_output_is_standard_input_cause();

// A source this program cannot read, given as its own output: `unreadable`, the failure that
// says it cannot be read, comes first, then the request for another output name.
IconError unreadable_source_as_output(const IconError& unreadable);

// The output exists and is not an icon file (or cannot be read to tell): replacing it would
// lose what it holds. Of kind IconError::Kind::output_not_an_icon.
IconError output_not_an_icon(const std::filesystem::path& output);

// The one wording of a picture of a set that is not made because its icon file `output` would
// overwrite another picture's work: names the picture, its icon file and the cause below.
IconError set_picture_failure(const std::filesystem::path& picture,
                              const std::filesystem::path& output, const std::string& cause);

// Another picture of the same set, `earlier`, is written to the icon file of the same name.
std::string same_output_in_set_cause(const std::filesystem::path& earlier);

// The icon file is, through a link, `picture`, another picture of the same set.
std::string output_is_picture_of_set_cause(const std::filesystem::path& picture);

// The icon file is, through a link, `output`, the icon file of `earlier` in the same set.
std::string output_of_another_in_set_cause(const std::filesystem::path& earlier,
                                           const std::filesystem::path& output);

// The folder a set of icons goes to cannot take them.
IconError output_folder_failure(const std::filesystem::path& folder, const std::string& cause);
std::string missing_folder_cause();
std::string file_not_folder_cause();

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
