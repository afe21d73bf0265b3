// Every bound the icon core puts on untrusted input, each with the reason for its value. A
// picture that a bound refuses ends with a message that names its size; none of them is a pixel
// cap for its own sake.
#pragma once

#include <cstddef>
#include <cstdint>

namespace veskaro::limits {

// A picture is read as its reader asks for it, never whole. A source of no known length (a pipe,
// a device) keeps what it has given, and is cut off at this length, far beyond any real picture,
// so that one that never ends (an endless pipe) stops before the system runs out of memory; one
// whose first bytes are no picture's (/dev/zero) stops at those.
inline constexpr std::uint64_t unsized_source_bytes = std::uint64_t{2} << 30;

// The longest side a raster picture may have, after padding. The resampler computes its weights
// once per axis and size: about 96 bytes per column and 24 per row for each size, so at this side
// the five icon sizes need 40 MB of weights, and a picture of 4,000,000 × 1 pixels (a 563-byte
// PNG) would need 2 GB. 65535 is also the most JPEG and GIF can hold, and beyond the panoramas
// people make.
inline constexpr std::uint32_t max_side = 65535;

// The work a raster picture may ask for, in pixels taken in by the resampler (after padding):
// every picture of up to 16384 × 16384 pixels, whatever its file, and beyond that 32 pixels per
// byte of its picture data (OpenedPicture::picture_bytes: bytes after the picture data, or beside
// it like text and metadata, buy nothing). Real flat pictures run from 50 to 740 pixels per byte
// (a logo exported from an SVG at 12000², an A3 page scanned at 600 dpi in 1 bit), so below the
// floor no ratio of pixels to bytes tells a real picture from a hostile one, and none is asked.
// What the floor costs is measured by bench/big_pictures on the costliest picture a small file
// can hold on each path through the readers (the README has the figures): a 16384² 1-bit PNG of
// 70 KB takes 4 s of processor time, a 16-bit one converted through its colour profile 13 s, and
// a CMYK JPEG converted through its profile and turned upright the most, 22 s, half of it in
// lcms2. Pillow stops at 179 million pixels by default, ImageMagick's default policy at 128
// million. Above the floor a file must be about as large as real pictures of that many pixels
// are; the plausibility rules below catch headers that lie about more than any data could fill.
inline constexpr std::uint64_t work_floor_pixels = std::uint64_t{16384} * 16384;
inline constexpr std::uint64_t work_pixels_per_picture_byte = 32;

// The pixels a picture held in `picture_bytes` may ask the resampler to take in.
inline constexpr std::uint64_t work_allowance(std::uint64_t picture_bytes) {
    return picture_bytes > work_floor_pixels / work_pixels_per_picture_byte
               ? picture_bytes * work_pixels_per_picture_byte
               : work_floor_pixels;
}

// A progressive JPEG is decoded in scans, each a pass over the coefficients of one or more
// components. A scan costs about a sixteenth of a whole decoding pass (measured: ten scans make a
// 24-megapixel picture 1.55 times as costly as one pass), so the scans seen so far count as
// pixels × scans / jpeg_scans_per_pass against the work above, and a picture with more scans
// than jpeg_max_scans (no encoder makes a tenth of that; libjpeg-turbo's advice against files
// made of endless scans names this number) is refused as it reaches them.
inline constexpr std::uint32_t jpeg_scans_per_pass = 16;
inline constexpr std::uint32_t jpeg_max_scans = 500;

// Deflate cannot expand one byte into more than 1032; with the chunk framing around it, no
// valid PNG carries more pixel data than this many times its own length. A header whose rows
// the file could never fill is refused before anything is allocated.
inline constexpr std::uint64_t png_max_inflate_ratio = 1040;

// Ancillary PNG chunks libspng keeps in memory at most. It is given only those a pixel needs (a
// profile, inflated, and an EXIF block; see png_source.cpp), so this bounds what a compressed
// profile may inflate to; a file that needs more is refused rather than allowed to exhaust
// memory.
inline constexpr std::size_t png_chunk_cache = std::size_t{64} << 20;

// The most file a PNG's pixel data can take, from its header's rows before compression
// (`filtered_bytes`, a filter byte and the packed samples for each row): the rows stored as they
// are in deflate's stored blocks, in IDAT chunks no smaller than their framing (so at most twice
// the rows), and the chunks beside them that a pixel needs (palette, transparency, a profile
// within png_chunk_cache, an EXIF block). No encoder comes near it; a file whose picture data
// runs on beyond it (a small header before gigabytes of anything) is refused for that, before it
// is read.
inline constexpr std::uint64_t png_most_picture_bytes(std::uint64_t filtered_bytes) {
    return 2 * filtered_bytes + png_chunk_cache + (std::uint64_t{1} << 20);
}

// A colour profile is read by lcms2, which builds a stage of its pipeline for every element of
// a multi-process-element tag and evaluates each for every colour it samples while it makes a
// conversion; a profile listing one element thousands of times took 10 s of processor time from
// 484 bytes of PNG, or 4 GB from 930. A profile beyond any of these bounds is taken as damaged
// (the picture as sRGB), which depends on its bytes alone; within them, lcms2 accepts or refuses
// any profile in well under a second.
//  - Its size: JPEG can carry 16 MB of profile at most, and printer profiles with 16-bit tables
//    take a few MB.
inline constexpr std::size_t icc_profile_bytes = std::size_t{16} << 20;
//  - What lcms2 allocates for it, counted through its own memory plugin: room for a profile of
//    that size read, copied and tabulated.
inline constexpr std::size_t icc_memory_bytes = std::size_t{64} << 20;
//  - Elements in one multi-process-element tag (real ones chain three to five: curves, matrix,
//    grid), channels into and out of each (the pictures read have at most four), and segments in
//    each of their curves (real ones have one to three).
inline constexpr std::uint32_t icc_processing_elements = 32;
inline constexpr std::uint32_t icc_channels = 4;
inline constexpr std::uint32_t icc_curve_segments = 64;

// The most a source may hold of one picture at once, the file's own bytes included: an
// interlaced PNG in its packed form, a JPEG or WebP picture that must be turned upright,
// libjpeg's coefficients of a progressive JPEG, WebP's decoded frame and any canvas it must be
// composed on, an interlaced GIF's indices. With a band, the resampler's sums and the libraries'
// own state this keeps a job under 1 GiB; a picture that needs more is refused with its size named.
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
// Its address space: librsvg and its libraries take about 70 MB of it before the document is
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
