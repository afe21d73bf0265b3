// Every bound the icon core puts on untrusted input, each with the reason for its value. A
// picture that a bound refuses ends with a message that names its size; none of them is a pixel
// cap for its own sake.
#pragma once

#include <cstddef>
#include <cstdint>

namespace veskaro::limits {

// A picture is read whole. A file of known length is read as long as memory lasts; a source of no
// known length (a pipe, a device) is cut off at this length, far beyond any real picture, so that
// one that never ends (/dev/zero, an endless pipe) stops before the system runs out of memory.
inline constexpr std::uint64_t unsized_source_bytes = std::uint64_t{2} << 30;

// Deflate cannot expand one byte into more than 1032; with the chunk framing around it, no
// valid PNG carries more pixel data than this many times its own length. A header whose rows
// the file could never fill is refused before anything is allocated.
inline constexpr std::uint64_t png_max_inflate_ratio = 1040;

// Ancillary PNG chunks kept in memory at most (text, profiles, ...); a file that needs more is
// refused rather than allowed to exhaust memory.
inline constexpr std::size_t png_chunk_cache = std::size_t{64} << 20;

// The most a source may hold of one picture at once, the file's own bytes included: an
// interlaced PNG in its packed form, a JPEG or WebP picture that must be turned upright,
// libjpeg's coefficients of a progressive JPEG, WebP's decoded frame, an interlaced GIF's
// indices. With a band, the resampler's sums and the libraries' own state this keeps a job
// under 1 GiB; a picture that needs more is refused with its size named.
inline constexpr std::uint64_t whole_picture_bytes = std::uint64_t{896} << 20;

// A Huffman-coded JPEG spends at least one bit on every 8×8 block of the components in its
// first scan, and the block of a component subsampled 4×4 covers 32×32 pixels: a header that
// claims more than this many pixels per byte of the file cannot be filled. (Arithmetic coding
// has no such floor; its pictures stream, so only time grows with them.)
inline constexpr std::uint64_t jpeg_max_pixels_per_byte = 8 * 32 * 32;

// LZW codes are at most 12 bits and stand for at most 4096 indices each, so a GIF's image data
// cannot describe more than 4096 pixels per 1.5 bytes.
inline constexpr std::uint64_t gif_max_pixels_per_byte = 2731;

// EXIF blocks are read for their orientation only; JPEG caps a marker at 64 KiB, and a WebP
// EXIF chunk larger than this is ignored rather than searched.
inline constexpr std::size_t exif_bytes = std::size_t{64} << 10;

// An SVG document (after gzip, for SVGZ) larger than this is refused before it is parsed: a
// logo is a few hundred kilobytes at most, and librsvg keeps the whole element tree in memory.
inline constexpr std::size_t svg_document_bytes = std::size_t{32} << 20;

// An SVG is parsed and drawn by veskaro-svg-helper, a process of its own (svg_helper/), which
// these bound, so that a hostile document ends with a message in seconds whatever it asks of
// librsvg, and the same document gives the same icon, or the same refusal, on every machine.
//
// Its address space: librsvg and its libraries take about 200 MB of it before the document is
// read, and a logo drawn at 128×128 pixels a few megabytes more; a filter on a large document, a
// large embedded picture, or ten thousand elements, a few hundred. A drawing that needs more
// fails whole (an embedded picture is never silently left out).
inline constexpr std::uint64_t svg_address_space_bytes = std::uint64_t{1} << 30;

// Its stack, the same everywhere, so that how deeply a document may nest its references does not
// depend on the user's settings.
inline constexpr std::uint64_t svg_stack_bytes = std::uint64_t{8} << 20;

// Parsing and drawing every size, together: a logo takes a few hundredths of a second, a large
// illustration with filters a few seconds. The time is counted on the clock, by this program,
// which kills the helper at the deadline whatever it is doing; and as processor time, by the
// system, which stops a helper that computes on even where no one is left to watch the clock.
inline constexpr std::uint32_t svg_drawing_seconds = 20;
inline constexpr std::uint32_t svg_processor_seconds = 20;

}  // namespace veskaro::limits
