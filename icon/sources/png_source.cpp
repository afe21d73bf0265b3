// PNG through libspng: every layout (palette, grey, grey with alpha, RGB, RGBA; 1 to 16 bits;
// tRNS transparency; Adam7) to straight 8-bit RGBA, 16-bit samples rounded to nearest, an
// iCCP profile converted to sRGB (at 16 bits for 16-bit pictures); gAMA, cHRM and sRGB chunks
// are not applied. An eXIf chunk before the image data turns the picture upright by its
// orientation, as browsers and photo viewers show it (one after the image data is not read).
//
// libspng is given only the chunks a pixel depends on: IHDR, PLTE, tRNS, iCCP, eXIf, the image
// data, IEND, and any critical chunk it does not know (which it refuses). Text, compressed or
// not, and every other ancillary chunk is never inflated or kept, however many there are; bytes
// after IEND are not read.
//
// Damage: libspng's default policy. Damage to the header, the palette or the image data
// (a bad CRC, a broken zlib stream, data that ends early) fails; an ancillary chunk with a bad
// CRC is dropped.
//
// Memory: one row at a time for a plain picture; the file is read as libspng asks for it, never
// whole (a stream's bytes are kept as they are read). An interlaced picture's rows
// arrive out of order, so it is held whole in its packed form (height × ⌈width × bits per
// pixel / 8⌉ bytes, 112 MB for a 1-bit 30000² picture) and each row is expanded when it is
// read; one whose packed form and file exceed limits::whole_picture_bytes is refused. A picture
// whose orientation is not 1 or 2 is held whole as RGBA (4 bytes a pixel) to be turned, under the
// same bound.
#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "icon/limits.h"
#include "icon/messages.h"
#include "icon/sources/colour.h"
#include "icon/sources/loaders.h"
#include "icon/sources/orientation.h"
#include "icon/spng_context.h"

namespace veskaro {

namespace {

int channels_of(std::uint8_t color_type) {
    switch (color_type) {
        case SPNG_COLOR_TYPE_GRAYSCALE:
        case SPNG_COLOR_TYPE_INDEXED:
            return 1;
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
            return 2;
        case SPNG_COLOR_TYPE_TRUECOLOR:
            return 3;
        default:
            return 4;
    }
}

std::uint64_t packed_row_bytes(const spng_ihdr& ihdr) {
    const std::uint64_t bits_per_pixel =
        static_cast<std::uint64_t>(channels_of(ihdr.color_type)) * ihdr.bit_depth;
    return (static_cast<std::uint64_t>(ihdr.width) * bits_per_pixel + 7) / 8;
}

std::uint8_t round_16_to_8(std::uint16_t sample) {
    return static_cast<std::uint8_t>((sample * 255u + 32767u) / 65535u);
}

std::uint32_t u32_be(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | bytes[3];
}

// The parts of a PNG file that libspng is given: the signature and the chunks a pixel depends
// on, as ranges of the file, read from the file as libspng asks for them.
class PixelChunks {
  public:
    // Walks the chunks' headers, reading only those of the chunks that are left out whole.
    // Throws IconError naming the file when the picture data runs on far beyond what the header
    // leaves room for.
    explicit PixelChunks(PictureInput& file);

    // The bytes libspng is given: what the work bound counts of the file.
    std::uint64_t bytes() const { return bytes_; }

    // libspng's read callback over the ranges. A failure to read is kept for failure().
    static int read(spng_ctx*, void* user, void* out, std::size_t length);

    // Throws what failed in reading the file, if anything did.
    void rethrow_failure() const {
        if (failure_) std::rethrow_exception(failure_);
    }

  private:
    struct Range {
        std::uint64_t start, end;
    };
    void keep(std::uint64_t start, std::uint64_t end);
    bool crc_matches(std::uint64_t at, std::uint32_t length);

    PictureInput& file_;
    std::vector<Range> kept_;
    std::uint64_t bytes_ = 0;
    std::size_t next_range_ = 0;
    std::uint64_t next_byte_ = 0;  // where reading goes on
    std::exception_ptr failure_;
};

// The ancillary chunks that decide pixels: transparency, the profile, the orientation.
bool pixels_need(const std::uint8_t* type) {
    const bool ancillary = (type[0] & 0x20) != 0;
    return !ancillary || std::memcmp(type, "tRNS", 4) == 0 || std::memcmp(type, "iCCP", 4) == 0 ||
           std::memcmp(type, "eXIf", 4) == 0;
}

bool is_chunk_type(const std::uint8_t* type) {
    return std::all_of(type, type + 4, [](std::uint8_t c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
}

// The most file the pixel data of a picture with this header can take (limits.h), or 0 when the
// file does not begin with a header.
std::uint64_t most_picture_bytes(std::span<const std::uint8_t> start) {
    if (start.size() < 8 + 8 + 13 || std::memcmp(&start[12], "IHDR", 4) != 0) return 0;
    spng_ihdr ihdr{};
    ihdr.width = u32_be(&start[16]);
    ihdr.height = u32_be(&start[20]);
    ihdr.bit_depth = start[24];
    ihdr.color_type = start[25];
    return limits::png_most_picture_bytes(std::uint64_t{ihdr.height} *
                                          (1 + packed_row_bytes(ihdr)));
}

PixelChunks::PixelChunks(PictureInput& file) : file_(file) {
    const std::uint64_t header_most = most_picture_bytes(file.view(0, 8 + 8 + 13));
    // Without a header libspng reads no further than the first chunk.
    const std::uint64_t most = header_most != 0 ? header_most : limits::png_most_picture_bytes(0);
    const std::optional<std::uint64_t> known = file.known_length();
    std::uint64_t at = 8, kept_from = 0;
    std::uint8_t header[8];
    // A chunk is left out only when it is whole and its CRC is right. At the first chunk that
    // is neither, or that has no chunk's type, the rest of the file is given as it is, so that
    // libspng meets the damage there as it would in the whole file.
    bool ended = false;
    while (file.read(at, header) == sizeof header) {
        const std::uint32_t length = u32_be(header);
        const std::uint8_t* type = header + 4;
        if (!is_chunk_type(type) || length > 0x7fffffff) break;
        const std::uint64_t end = at + 12 + length;
        if (known ? end > *known : file.view(end - 1, 1).empty()) break;
        if (!pixels_need(type)) {
            if (!crc_matches(at, length)) break;
            keep(kept_from, at);
            kept_from = end;
        }
        at = end;
        if (std::memcmp(type, "IEND", 4) == 0) {  // what follows is not read
            keep(kept_from, end);
            ended = true;
            break;
        }
        if (bytes_ + (at - kept_from) > most) break;
    }
    if (!ended) {
        // The rest as it is, never more of it than the header leaves room for: a stream is read
        // only that far to tell.
        const std::uint64_t room = (most > bytes_ ? most - bytes_ : 0) + 1;
        std::uint64_t rest_end = kept_from + room;
        if (known) {
            rest_end = *known;
        } else if (header_most != 0 && file.view(rest_end - 1, 1).empty()) {
            rest_end = file.length();
        }
        keep(kept_from, std::max(rest_end, kept_from));
    }
    if (header_most != 0 && bytes_ > most) {
        throw reading_failure(file.name(), longer_than_picture_cause("PNG", most));
    }
}

bool PixelChunks::crc_matches(std::uint64_t at, std::uint32_t length) {
    uLong crc = crc32(0, nullptr, 0);
    std::uint64_t from = at + 4;
    for (std::uint64_t left = std::uint64_t{length} + 4; left > 0;) {
        const std::span<const std::uint8_t> part =
            file_.view(from, static_cast<std::size_t>(std::min<std::uint64_t>(left, 1 << 16)));
        if (part.empty()) return false;
        crc = crc32(crc, part.data(), static_cast<uInt>(part.size()));
        from += part.size(), left -= part.size();
    }
    const std::span<const std::uint8_t> stored = file_.view(from, 4);
    return stored.size() == 4 && static_cast<std::uint32_t>(crc) == u32_be(stored.data());
}

void PixelChunks::keep(std::uint64_t start, std::uint64_t end) {
    if (end <= start) return;
    kept_.push_back({start, end});
    bytes_ += end - start;
}

int PixelChunks::read(spng_ctx*, void* user, void* out, std::size_t length) {
    auto& chunks = *static_cast<PixelChunks*>(user);
    auto* to = static_cast<std::uint8_t*>(out);
    try {
        while (length > 0) {
            if (chunks.next_range_ == chunks.kept_.size()) return SPNG_IO_EOF;
            const Range& range = chunks.kept_[chunks.next_range_];
            const std::uint64_t start = std::max(range.start, chunks.next_byte_);
            const std::size_t count =
                static_cast<std::size_t>(std::min<std::uint64_t>(length, range.end - start));
            const std::size_t given = chunks.file_.read(start, {to, count});
            to += given, length -= given;
            chunks.next_byte_ = start + given;
            if (chunks.next_byte_ == range.end) ++chunks.next_range_;
            if (given < count) return SPNG_IO_EOF;  // the file ended early, or a stream did
        }
    } catch (...) {
        chunks.failure_ = std::current_exception();
        return SPNG_IO_ERROR;
    }
    return 0;
}

// Apple's CgBI variant puts its own chunk before IHDR and stores premultiplied BGRA with a raw
// deflate stream; it is a valid file for iOS, not a PNG any other reader takes.
bool is_apple_cgbi(std::span<const std::uint8_t> data) {
    return data.size() >= 16 && std::memcmp(data.data() + 12, "CgBI", 4) == 0;
}

class PngSource final : public RasterSource {
  public:
    PngSource(const SourceInput& input);

    std::uint32_t width() const override { return upright_.width(); }
    std::uint32_t height() const override { return upright_.height(); }
    std::uint32_t read_rows(std::uint8_t* out, std::uint32_t max_rows) override;

    std::uint64_t picture_bytes() const { return chunks_.bytes(); }

  private:
    // The next rows as stored, before they are turned upright.
    std::uint32_t read_stored_rows(std::uint8_t* out, std::uint32_t max_rows);
    bool interlaced() const { return ihdr_.interlace_method != SPNG_INTERLACE_NONE; }
    IconError damaged(int error) const {
        chunks_.rethrow_failure();
        if (memory_.ran_out(error)) throw std::bad_alloc();
        return reading_failure(source_name_, damaged_cause("PNG", spng_strerror(error)));
    }
    void read_palette_and_transparency();
    void decode_packed_whole();
    void expand_packed_row(const std::uint8_t* in, std::uint8_t* out) const;
    template <typename Sample>
    void expand_samples(const std::uint8_t* in, Sample* out) const;

    std::string source_name_;
    PixelChunks chunks_;
    SpngMemoryWatch memory_;  // made before the context, so it sees all of the context's life
    SpngContext ctx_;
    spng_ihdr ihdr_{};
    UprightRows upright_{1, 0, 0};
    std::unique_ptr<std::uint8_t[]> whole_;  // the stored picture as RGBA, when it must be turned
    std::uint32_t next_upright_row_ = 0;
    std::uint32_t next_row_ = 0;  // stored rows read
    bool sixteen_bit_ = false;
    std::unique_ptr<ColourConversion> colour_;  // null: the pixels are sRGB as decoded
    std::vector<std::uint8_t> wide_row_;        // one row of 16-bit RGBA, host-endian

    // Rows come from libspng as stored (samples packed, 16 bits host-endian) and are expanded
    // here, one row at a time as they are decoded, or from the whole picture when interlaced.
    std::size_t packed_row_bytes_ = 0;
    std::vector<std::uint8_t> packed_;  // one row, or an interlaced picture whole
    spng_plte palette_{};
    spng_trns transparency_{};
    bool has_transparency_ = false;
    // For grey and palette pictures of up to 8 bits: the RGBA of each sample value.
    std::array<std::array<std::uint8_t, 4>, 256> one_sample_rgba_{};
};

PngSource::PngSource(const SourceInput& input)
    : source_name_(input.source_name), chunks_(input.file) {
    const std::string& source_name = input.source_name;
    if (is_apple_cgbi(input.start)) {
        throw reading_failure(source_name, apple_cgbi_cause());
    }
    ctx_ = new_spng_context(0);
    spng_set_png_stream(ctx_.get(), PixelChunks::read, &chunks_);
    spng_set_chunk_limits(ctx_.get(), 0x7fffffff, limits::png_chunk_cache);

    if (int error = spng_get_ihdr(ctx_.get(), &ihdr_)) throw damaged(error);
    // libspng's row buffers grow with the width: refuse a side beyond the bound before they are
    // made (open_picture's caller checks the rest of the bounds).
    if (ihdr_.width > limits::max_side || ihdr_.height > limits::max_side) {
        throw reading_failure(source_name, side_too_long_cause(ihdr_.width, ihdr_.height, false));
    }
    // A header can claim any size; refuse before working on what the data could never fill.
    packed_row_bytes_ = packed_row_bytes(ihdr_);
    const std::uint64_t filtered = std::uint64_t{ihdr_.height} * (1 + packed_row_bytes_);
    if (filtered / limits::png_max_inflate_ratio > chunks_.bytes()) {
        throw reading_failure(source_name, implausible_cause("PNG", ihdr_.width, ihdr_.height));
    }
    sixteen_bit_ = ihdr_.bit_depth == 16;

    spng_iccp iccp{};
    const int iccp_status = spng_get_iccp(ctx_.get(), &iccp);
    if (iccp_status == 0) {
        const bool grey = ihdr_.color_type == SPNG_COLOR_TYPE_GRAYSCALE ||
                          ihdr_.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA;
        colour_ = ColourConversion::to_srgb(
            {reinterpret_cast<const std::uint8_t*>(iccp.profile), iccp.profile_len},
            sixteen_bit_ ? PixelLayout::Rgba16 : PixelLayout::Rgba8, grey);
    } else if (iccp_status != SPNG_ECHUNKAVAIL) {
        throw damaged(iccp_status);
    }

    spng_exif exif{};
    const int exif_status = spng_get_exif(ctx_.get(), &exif);
    const int orientation =
        exif_status == 0 ? exif_orientation({reinterpret_cast<const std::uint8_t*>(exif.data),
                                             std::min(exif.length, limits::exif_bytes)})
                         : 1;
    upright_ = UprightRows(orientation, ihdr_.width, ihdr_.height);

    std::uint64_t held = input.file.held_bytes();
    if (interlaced()) held += std::uint64_t{packed_row_bytes_} * ihdr_.height;
    if (!upright_.streams()) held += std::uint64_t{ihdr_.width} * ihdr_.height * 4;
    if (held > limits::whole_picture_bytes) {
        throw reading_failure(source_name, too_large_cause(ihdr_.width, ihdr_.height));
    }
    read_palette_and_transparency();
    if (sixteen_bit_) wide_row_.resize(std::size_t{ihdr_.width} * 8);
    if (!interlaced()) {
        if (int error =
                spng_decode_image(ctx_.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_DECODE_PROGRESSIVE)) {
            throw damaged(error);
        }
        packed_.resize(packed_row_bytes_);
    }
}

// Samples of 1, 2 and 4 bits are scaled to 8 bits exactly (× 255, 85 or 17); a colour key in
// tRNS is compared with the samples as stored; an index beyond PLTE is black.
void PngSource::read_palette_and_transparency() {
    if (ihdr_.color_type == SPNG_COLOR_TYPE_INDEXED) {
        if (int error = spng_get_plte(ctx_.get(), &palette_)) throw damaged(error);
    }
    const int trns_status = spng_get_trns(ctx_.get(), &transparency_);
    if (trns_status != 0 && trns_status != SPNG_ECHUNKAVAIL) throw damaged(trns_status);
    has_transparency_ = trns_status == 0;

    const bool one_sample = ihdr_.color_type == SPNG_COLOR_TYPE_GRAYSCALE ||
                            ihdr_.color_type == SPNG_COLOR_TYPE_INDEXED;
    if (!one_sample || ihdr_.bit_depth > 8) return;
    const std::uint32_t values = 1u << ihdr_.bit_depth;
    const std::uint32_t scale = 255 / (values - 1);
    for (std::uint32_t value = 0; value < values; ++value) {
        std::array<std::uint8_t, 4>& rgba = one_sample_rgba_[value];
        if (ihdr_.color_type == SPNG_COLOR_TYPE_GRAYSCALE) {
            rgba[0] = rgba[1] = rgba[2] = static_cast<std::uint8_t>(value * scale);
            rgba[3] = has_transparency_ && value == transparency_.gray ? 0 : 255;
            continue;
        }
        const bool listed = value < palette_.n_entries;
        rgba[0] = listed ? palette_.entries[value].red : 0;
        rgba[1] = listed ? palette_.entries[value].green : 0;
        rgba[2] = listed ? palette_.entries[value].blue : 0;
        rgba[3] = has_transparency_ && value < transparency_.n_type3_entries
                      ? transparency_.type3_alpha[value]
                      : 255;
    }
}

void PngSource::decode_packed_whole() {
    packed_.resize(packed_row_bytes_ * ihdr_.height);
    if (int error =
            spng_decode_image(ctx_.get(), packed_.data(), packed_.size(), SPNG_FMT_PNG, 0)) {
        throw damaged(error);
    }
}

// One row of 8- or 16-bit samples of two or more channels; `Sample` is the width of both.
template <typename Sample>
void PngSource::expand_samples(const std::uint8_t* in, Sample* out) const {
    const auto sample_at = [in](std::size_t index) {
        Sample value;
        std::memcpy(&value, in + sizeof(Sample) * index, sizeof(Sample));  // host-endian
        return value;
    };
    const Sample opaque = static_cast<Sample>(sizeof(Sample) == 2 ? 65535 : 255);
    for (std::uint32_t x = 0; x < ihdr_.width; ++x, out += 4) {
        switch (ihdr_.color_type) {
            case SPNG_COLOR_TYPE_GRAYSCALE: {  // 16 bits only: fewer go through the table
                const Sample grey = sample_at(x);
                out[0] = out[1] = out[2] = grey;
                out[3] = has_transparency_ && grey == transparency_.gray ? 0 : opaque;
                break;
            }
            case SPNG_COLOR_TYPE_TRUECOLOR: {
                const Sample r = sample_at(3 * x), g = sample_at(3 * x + 1),
                             b = sample_at(3 * x + 2);
                out[0] = r, out[1] = g, out[2] = b;
                const bool keyed = has_transparency_ && r == transparency_.red &&
                                   g == transparency_.green && b == transparency_.blue;
                out[3] = keyed ? 0 : opaque;
                break;
            }
            case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
                out[0] = out[1] = out[2] = sample_at(2 * x);
                out[3] = sample_at(2 * x + 1);
                break;
            default:
                std::memcpy(out, in + 4 * sizeof(Sample) * x, 4 * sizeof(Sample));
        }
    }
}

// One packed row to RGBA: 8-bit samples to `out`, 16-bit ones to `out` as host-endian pairs.
void PngSource::expand_packed_row(const std::uint8_t* in, std::uint8_t* out) const {
    const int depth = ihdr_.bit_depth;
    if (sixteen_bit_) {
        expand_samples(in, reinterpret_cast<std::uint16_t*>(out));
    } else if (ihdr_.color_type != SPNG_COLOR_TYPE_GRAYSCALE &&
               ihdr_.color_type != SPNG_COLOR_TYPE_INDEXED) {
        expand_samples(in, out);
    } else if (depth == 8) {
        for (std::uint32_t x = 0; x < ihdr_.width; ++x, out += 4) {
            std::memcpy(out, one_sample_rgba_[in[x]].data(), 4);
        }
    } else {
        const std::uint32_t per_byte = 8 / depth, mask = (1u << depth) - 1;
        for (std::uint32_t x = 0; x < ihdr_.width; x += per_byte, ++in) {
            const std::uint32_t count = std::min(per_byte, ihdr_.width - x);
            for (std::uint32_t k = 0; k < count; ++k, out += 4) {
                const std::uint32_t value = *in >> (8 - depth * (k + 1)) & mask;
                std::memcpy(out, one_sample_rgba_[value].data(), 4);
            }
        }
    }
}

std::uint32_t PngSource::read_rows(std::uint8_t* out, std::uint32_t max_rows) {
    if (upright_.streams()) {
        const std::uint32_t given = read_stored_rows(out, max_rows);
        upright_.turn_streamed(out, given);
        return given;
    }
    if (!whole_) {
        whole_.reset(new std::uint8_t[std::size_t{ihdr_.width} * ihdr_.height * 4]);
        read_stored_rows(whole_.get(), ihdr_.height);
    }
    const std::uint32_t count = std::min(max_rows, height() - next_upright_row_);
    upright_.from_whole(whole_.get(), 4, next_upright_row_, count, out);
    next_upright_row_ += count;
    return count;
}

std::uint32_t PngSource::read_stored_rows(std::uint8_t* out, std::uint32_t max_rows) {
    const std::size_t row_bytes = std::size_t{ihdr_.width} * 4;  // also the samples a row
    const std::uint32_t count = std::min(max_rows, ihdr_.height - next_row_);
    if (interlaced() && packed_.empty() && count > 0) decode_packed_whole();
    for (std::uint32_t k = 0; k < count; ++k, out += row_bytes) {
        const std::uint32_t y = next_row_ + k;
        const std::uint8_t* packed = packed_.data();
        if (interlaced()) {
            packed += std::size_t{y} * packed_row_bytes_;
        } else {
            const int error = spng_decode_row(ctx_.get(), packed_.data(), packed_.size());
            if (error != 0 && !(error == SPNG_EOI && y + 1 == ihdr_.height)) throw damaged(error);
        }
        std::uint8_t* target = sixteen_bit_ ? wide_row_.data() : out;
        expand_packed_row(packed, target);
        if (colour_) colour_->apply(target, ihdr_.width);
        if (!sixteen_bit_) continue;
        for (std::size_t i = 0; i < row_bytes; ++i) {
            std::uint16_t sample;
            std::memcpy(&sample, wide_row_.data() + 2 * i, sizeof sample);
            out[i] = round_16_to_8(sample);
        }
    }
    next_row_ += count;
    return count;
}

}  // namespace

OpenedPicture open_png(const SourceInput& input) {
    auto source = std::make_unique<PngSource>(input);
    const std::uint64_t picture_bytes = source->picture_bytes();
    return {.raster = std::move(source), .picture_bytes = picture_bytes};
}

}  // namespace veskaro
