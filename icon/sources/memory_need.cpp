#include "icon/sources/memory_need.h"

#include <algorithm>
#include <optional>

#include "icon/icon_types.h"
#include "icon/limits.h"
#include "icon/sources/loaders.h"
#include "icon/sources/orientation.h"

namespace veskaro {
namespace {

using Span = std::span<const std::uint8_t>;

// What a job holds besides its picture: the libraries' state (libjpeg's rows, libspng's and
// zlib's windows, lcms2's transforms), the resampler's state, the PNG streams of the icon, the
// allocator's slack. Measured: a flat 16384² baseline JPEG, which its source streams, needs an
// address space of 204 MiB with 15 threads, 120 of them the threads' stacks, and the allocator's
// arenas where the address space allows them.
constexpr std::uint64_t job_state_bytes = std::uint64_t{48} << 20;

// What a thread holds of the address space, which a limit on it (RLIMIT_AS) counts whole,
// touched or not: its stack, the default of glibc (the soft RLIMIT_STACK, 8 MiB as systems ship
// it; Windows reserves 1 MiB), and the arena glibc's allocator reserves for a thread that
// allocates (64 MiB each; a set lets it keep no more than the threads that work at once).
// Measured: 26 pictures at once, one thread each, ran out of 1.5 GiB of address space with a few
// megabytes of pictures.
constexpr std::uint64_t thread_bytes = std::uint64_t{72} << 20;

// A document drawn by the helper process: its parse and drawing at icon sizes, beside the
// document's text and the replies that come back.
constexpr std::uint64_t svg_drawing_bytes = std::uint64_t{64} << 20;

// The resampler's weights (about 96 bytes per column and 24 per row for each of the five sizes,
// limits::max_side) and the bands of rows in flight: up to 256 KiB or one row each, one per
// thread and two more.
std::uint64_t resampling_bytes(std::uint32_t width, std::uint32_t height, unsigned threads) {
    const std::uint64_t weights = 5 * (std::uint64_t{96} * width + std::uint64_t{24} * height);
    const std::uint64_t band =
        std::max<std::uint64_t>(std::uint64_t{256} << 10, std::uint64_t{width} * 4);
    return weights + band * (threads + 2);
}

std::uint32_t be16(Span data, std::size_t at) { return data[at] << 8 | data[at + 1]; }
std::uint32_t be32(Span data, std::size_t at) { return be16(data, at) << 16 | be16(data, at + 2); }
std::uint32_t le16(Span data, std::size_t at) { return data[at] | data[at + 1] << 8; }
std::uint32_t le24(Span data, std::size_t at) { return le16(data, at) | data[at + 2] << 16; }

// What a source keeps whole of a picture, beyond its file, and the picture's sides.
struct Kept {
    std::uint32_t width = 0, height = 0;
    std::uint64_t bytes = 0;
};

// The picture kept whole to be turned upright, as `bytes_per_pixel`, when its orientation asks.
std::uint64_t turned_bytes(int orientation, std::uint32_t width, std::uint32_t height,
                           unsigned bytes_per_pixel) {
    return UprightRows(orientation, width, height).streams()
               ? 0
               : std::uint64_t{width} * height * bytes_per_pixel;
}

std::optional<Kept> png_kept(Span data) {
    if (data.size() < 33 || be32(data, 12) != 0x49484452) return std::nullopt;  // IHDR
    Kept kept{be32(data, 16), be32(data, 20)};
    const std::uint32_t depth = data[24], colour = data[25];
    const std::uint32_t channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
    if (data[28] != 0) {  // interlaced: held in its packed form
        kept.bytes += (std::uint64_t{kept.width} * depth * channels + 7) / 8 * kept.height;
    }
    // The chunks before the image data, for an eXIf chunk with an orientation that turns.
    for (std::size_t at = 33; at + 12 <= data.size();) {
        const std::uint64_t length = be32(data, at);
        const std::uint32_t type = be32(data, at + 4);
        if (type == 0x49444154) break;                               // IDAT
        if (type == 0x65584966 && at + 8 + length <= data.size()) {  // eXIf
            kept.bytes += turned_bytes(exif_orientation(data.subspan(at + 8, length)), kept.width,
                                       kept.height, 4);
            break;
        }
        at += 12 + length;
    }
    return kept;
}

std::optional<Kept> jpeg_kept(Span data) {
    int orientation = 1;
    for (std::size_t at = 2; at + 4 <= data.size();) {
        if (data[at] != 0xff) return std::nullopt;
        const std::uint32_t marker = data[at + 1];
        if (marker == 0xff) {  // fill byte
            ++at;
            continue;
        }
        const std::size_t length = be16(data, at + 2);
        if (length < 2) return std::nullopt;
        const Span segment = data.subspan(at + 4, std::min(length - 2, data.size() - at - 4));
        if (marker == 0xe1 && orientation == 1) orientation = exif_orientation(segment);
        const bool frame =
            marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            if (segment.size() < 6) return std::nullopt;
            Kept kept{be16(segment, 3), be16(segment, 1)};
            const std::size_t components = segment[5];
            if (segment.size() < 6 + 3 * components) return std::nullopt;
            // A progressive picture keeps libjpeg's coefficients whole: 2 bytes for each of the
            // 64 samples of every block of every component, as subsampled.
            const bool progressive = (marker & 3) == 2;
            std::uint32_t most_h = 1, most_v = 1;
            for (std::size_t c = 0; c < components; ++c) {
                most_h = std::max<std::uint32_t>(most_h, segment[7 + 3 * c] >> 4);
                most_v = std::max<std::uint32_t>(most_v, segment[7 + 3 * c] & 15);
            }
            for (std::size_t c = 0; progressive && c < components; ++c) {
                const std::uint64_t h = std::max(1, segment[7 + 3 * c] >> 4);
                const std::uint64_t v = std::max(1, segment[7 + 3 * c] & 15);
                const std::uint64_t columns = (kept.width * h + most_h * 8 - 1) / (most_h * 8);
                const std::uint64_t rows = (kept.height * v + most_v * 8 - 1) / (most_v * 8);
                kept.bytes += (columns + h) * (rows + v) * 128;
            }
            kept.bytes += turned_bytes(orientation, kept.width, kept.height, 3);
            return kept;
        }
        if (marker == 0xd8 || (marker >= 0xd0 && marker <= 0xd7) || marker == 0x01) {
            at += 2;  // no length
            continue;
        }
        if (marker == 0xda || marker == 0xd9) return std::nullopt;  // data before any frame
        at += 2 + length;
    }
    return std::nullopt;
}

std::optional<Kept> gif_kept(Span data) {
    if (data.size() < 10) return std::nullopt;
    Kept kept{le16(data, 6), le16(data, 8)};
    kept.bytes = std::uint64_t{kept.width} * kept.height;  // the indices of an interlaced frame
    return kept;
}

std::optional<Kept> webp_kept(Span data) {
    if (data.size() < 30) return std::nullopt;
    const std::uint32_t chunk = be32(data, 12);
    Kept kept;
    std::uint64_t pictures = 2;  // the frame, and the working rows of a lossless one
    if (chunk == 0x56503858) {   // VP8X: the canvas, and a frame composed on it
        kept = {le24(data, 24) + 1, le24(data, 27) + 1};
        pictures = 3;
    } else if (chunk == 0x56503820) {  // "VP8 "
        kept = {le16(data, 26) & 0x3fff, le16(data, 28) & 0x3fff};
    } else if (chunk == 0x5650384c) {  // VP8L
        const std::uint32_t bits = le16(data, 21) | std::uint32_t{le16(data, 23)} << 16;
        kept = {(bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1};
    } else {
        return std::nullopt;
    }
    kept.bytes = std::uint64_t{kept.width} * kept.height * 4 * pictures;
    return kept;
}

}  // namespace

std::uint64_t least_memory_need() { return job_state_bytes + thread_bytes; }

std::uint64_t memory_need(Span start, std::uint64_t file_bytes, unsigned threads) {
    const std::uint64_t own = file_bytes + job_state_bytes + thread_bytes * threads;
    if (looks_like_svg(start)) return own + svg_drawing_bytes;
    std::optional<Kept> kept;
    if (looks_like_png(start)) {
        kept = png_kept(start);
    } else if (looks_like_jpeg(start)) {
        kept = jpeg_kept(start);
    } else if (looks_like_gif(start)) {
        kept = gif_kept(start);
    } else if (looks_like_webp(start)) {
        kept = webp_kept(start);
    } else {
        return own;  // no picture this program reads: refused once read
    }
    if (!kept) kept = Kept{limits::max_side, limits::max_side, limits::whole_picture_bytes};
    // A source refuses a picture that would keep more, before it keeps anything.
    return own + std::min(kept->bytes, limits::whole_picture_bytes) +
           resampling_bytes(std::min(kept->width, limits::max_side),
                            std::min(kept->height, limits::max_side), threads);
}

}  // namespace veskaro
