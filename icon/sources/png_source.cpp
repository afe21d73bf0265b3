// PNG through libspng: every layout (palette, grey, grey with alpha, RGB, RGBA; 1 to 16 bits;
// tRNS transparency; Adam7) to straight 8-bit RGBA, 16-bit samples rounded to nearest, an
// iCCP profile converted to sRGB (at 16 bits for 16-bit pictures); gAMA, cHRM and sRGB chunks
// are not applied. An eXIf chunk before the image data turns the picture upright by its
// orientation, as browsers and photo viewers show it (one after the image data is not read).
//
// Damage: libspng's default policy. Damage to the header, the palette or the image data
// (a bad CRC, a broken zlib stream, data that ends early) fails; an ancillary chunk with a bad
// CRC is dropped; bytes after the image data are not read.
//
// Memory: the file, plus one row at a time for a plain picture. An interlaced picture's rows
// arrive out of order, so it is held whole in its packed form (height × ⌈width × bits per
// pixel / 8⌉ bytes, 112 MB for a 1-bit 30000² picture) and each row is expanded when it is
// read; one whose packed form and file exceed limits::whole_picture_bytes is refused. A picture
// whose orientation is not 1 or 2 is held whole as RGBA (4 bytes a pixel) to be turned, under the
// same bound.
#include <spng.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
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

// libspng keeps at most 1000 text chunks and the like, and 0.7's option to allow more refuses
// every value above the count so far. A file with that many chunks before its image data (a
// metadata-heavy export, say) is read without its text chunks, which no pixel depends on; the
// copy costs the file's size, and only for such files.
constexpr std::size_t chunks_libspng_keeps = 1000;

std::vector<std::uint8_t> without_text_chunks_if_too_many(std::span<const std::uint8_t> data) {
    const auto is_text = [](const std::uint8_t* type) {
        return std::memcmp(type, "tEXt", 4) == 0 || std::memcmp(type, "zTXt", 4) == 0 ||
               std::memcmp(type, "iTXt", 4) == 0;
    };
    std::size_t texts = 0;
    std::vector<std::pair<std::size_t, std::size_t>> kept;  // [start, end) of what stays
    std::size_t at = 8, kept_from = 0;
    while (at + 12 <= data.size() && std::memcmp(&data[at + 4], "IDAT", 4) != 0) {
        const std::size_t length =
            std::size_t{data[at]} << 24 | data[at + 1] << 16 | data[at + 2] << 8 | data[at + 3];
        if (length > data.size() - at - 12) break;  // damage: libspng says so
        if (is_text(&data[at + 4])) {
            ++texts;
            kept.emplace_back(kept_from, at);
            kept_from = at + 12 + length;
        }
        at += 12 + length;
    }
    if (texts < chunks_libspng_keeps) return {};
    kept.emplace_back(kept_from, data.size());
    std::vector<std::uint8_t> copy;
    copy.reserve(data.size());
    for (const auto& [start, end] : kept) copy.insert(copy.end(), &data[start], &data[0] + end);
    return copy;
}

// Apple's CgBI variant puts its own chunk before IHDR and stores premultiplied BGRA with a raw
// deflate stream; it is a valid file for iOS, not a PNG any other reader takes.
bool is_apple_cgbi(std::span<const std::uint8_t> data) {
    return data.size() >= 16 && std::memcmp(data.data() + 12, "CgBI", 4) == 0;
}

class PngSource final : public RasterSource {
  public:
    PngSource(std::span<const std::uint8_t> data, const std::string& source_name);

    std::uint32_t width() const override { return upright_.width(); }
    std::uint32_t height() const override { return upright_.height(); }
    std::uint32_t read_rows(std::uint8_t* out, std::uint32_t max_rows) override;

  private:
    // The next rows as stored, before they are turned upright.
    std::uint32_t read_stored_rows(std::uint8_t* out, std::uint32_t max_rows);
    bool interlaced() const { return ihdr_.interlace_method != SPNG_INTERLACE_NONE; }
    IconError damaged(int error) const {
        if (memory_.ran_out(error)) throw std::bad_alloc();
        return reading_failure(source_name_, damaged_cause("PNG", spng_strerror(error)));
    }
    void decode_packed_whole();
    void expand_packed_row(std::uint32_t y, std::uint8_t* out) const;
    template <typename Sample>
    void expand_packed_row_as(const std::uint8_t* in, Sample* out) const;

    std::string source_name_;
    std::vector<std::uint8_t> without_texts_;  // the file without its text chunks, when needed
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

    std::size_t packed_row_bytes_ = 0;  // a row as stored: filter byte excluded

    // An interlaced picture, decoded whole in its packed form, with what expanding it needs.
    std::vector<std::uint8_t> packed_;
    spng_plte palette_{};
    spng_trns transparency_{};
    bool has_transparency_ = false;
};

PngSource::PngSource(std::span<const std::uint8_t> data, const std::string& source_name)
    : source_name_(source_name) {
    if (is_apple_cgbi(data)) {
        throw reading_failure(source_name, apple_cgbi_cause());
    }
    ctx_ = new_spng_context(0);
    without_texts_ = without_text_chunks_if_too_many(data);
    const std::span<const std::uint8_t> file = without_texts_.empty() ? data : without_texts_;
    spng_set_png_buffer(ctx_.get(), file.data(), file.size());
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
    if (filtered / limits::png_max_inflate_ratio > data.size()) {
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
    if (sixteen_bit_) wide_row_.resize(std::size_t{ihdr_.width} * 8);

    spng_exif exif{};
    const int exif_status = spng_get_exif(ctx_.get(), &exif);
    const int orientation =
        exif_status == 0 ? exif_orientation({reinterpret_cast<const std::uint8_t*>(exif.data),
                                             std::min(exif.length, limits::exif_bytes)})
                         : 1;
    upright_ = UprightRows(orientation, ihdr_.width, ihdr_.height);

    std::uint64_t held = data.size();
    if (interlaced()) held += std::uint64_t{packed_row_bytes_} * ihdr_.height;
    if (!upright_.streams()) held += std::uint64_t{ihdr_.width} * ihdr_.height * 4;
    if (held > limits::whole_picture_bytes) {
        throw reading_failure(source_name, too_large_cause(ihdr_.width, ihdr_.height));
    }
    if (!interlaced()) {
        const int format = sixteen_bit_ ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
        if (int error = spng_decode_image(ctx_.get(), nullptr, 0, format,
                                          SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE)) {
            throw damaged(error);
        }
    }
}

void PngSource::decode_packed_whole() {
    if (ihdr_.color_type == SPNG_COLOR_TYPE_INDEXED) {
        if (int error = spng_get_plte(ctx_.get(), &palette_)) throw damaged(error);
    }
    const int trns_status = spng_get_trns(ctx_.get(), &transparency_);
    if (trns_status != 0 && trns_status != SPNG_ECHUNKAVAIL) throw damaged(trns_status);
    has_transparency_ = trns_status == 0;

    packed_.resize(packed_row_bytes_ * ihdr_.height);
    if (int error =
            spng_decode_image(ctx_.get(), packed_.data(), packed_.size(), SPNG_FMT_PNG, 0)) {
        throw damaged(error);
    }
}

// Samples of 1, 2 and 4 bits are scaled to 8 bits exactly (× 255, 85 or 17); a colour key in
// tRNS is compared with the samples as stored; an index beyond PLTE is black, as libspng draws
// it on the plain path.
template <typename Sample>
void PngSource::expand_packed_row_as(const std::uint8_t* in, Sample* out) const {
    const int depth = ihdr_.bit_depth;
    const auto sample_at = [&](std::size_t index) -> std::uint32_t {
        if (depth == 16) {
            std::uint16_t value;
            std::memcpy(&value, in + 2 * index, 2);  // SPNG_FMT_PNG is host-endian
            return value;
        }
        if (depth == 8) return in[index];
        const std::size_t bit = index * depth;
        return (in[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
    };
    const std::uint32_t max = depth == 16 ? 65535 : 255;
    const std::uint32_t scale = depth < 8 ? 255 / ((1u << depth) - 1) : 1;
    const Sample opaque = static_cast<Sample>(max);
    for (std::uint32_t x = 0; x < ihdr_.width; ++x, out += 4) {
        switch (ihdr_.color_type) {
            case SPNG_COLOR_TYPE_GRAYSCALE: {
                const std::uint32_t grey = sample_at(x);
                out[0] = out[1] = out[2] = static_cast<Sample>(grey * scale);
                out[3] = has_transparency_ && grey == transparency_.gray ? 0 : opaque;
                break;
            }
            case SPNG_COLOR_TYPE_TRUECOLOR: {
                const std::uint32_t r = sample_at(3 * x), g = sample_at(3 * x + 1),
                                    b = sample_at(3 * x + 2);
                out[0] = static_cast<Sample>(r);
                out[1] = static_cast<Sample>(g);
                out[2] = static_cast<Sample>(b);
                const bool keyed = has_transparency_ && r == transparency_.red &&
                                   g == transparency_.green && b == transparency_.blue;
                out[3] = keyed ? 0 : opaque;
                break;
            }
            case SPNG_COLOR_TYPE_INDEXED: {
                const std::uint32_t index = sample_at(x);
                const bool listed = index < palette_.n_entries;
                out[0] = listed ? palette_.entries[index].red : 0;
                out[1] = listed ? palette_.entries[index].green : 0;
                out[2] = listed ? palette_.entries[index].blue : 0;
                out[3] = has_transparency_ && index < transparency_.n_type3_entries
                             ? transparency_.type3_alpha[index]
                             : 255;
                break;
            }
            case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
                out[0] = out[1] = out[2] = static_cast<Sample>(sample_at(2 * x));
                out[3] = static_cast<Sample>(sample_at(2 * x + 1));
                break;
            default:
                for (int c = 0; c < 4; ++c) out[c] = static_cast<Sample>(sample_at(4 * x + c));
        }
    }
}

void PngSource::expand_packed_row(std::uint32_t y, std::uint8_t* out) const {
    const std::uint8_t* in = packed_.data() + std::size_t{y} * packed_row_bytes_;
    if (sixteen_bit_) {
        expand_packed_row_as(in, reinterpret_cast<std::uint16_t*>(out));
    } else {
        expand_packed_row_as(in, out);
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
        std::uint8_t* target = sixteen_bit_ ? wide_row_.data() : out;
        if (interlaced()) {
            expand_packed_row(y, target);
        } else {
            const int error =
                spng_decode_row(ctx_.get(), target, sixteen_bit_ ? wide_row_.size() : row_bytes);
            if (error != 0 && !(error == SPNG_EOI && y + 1 == ihdr_.height)) throw damaged(error);
        }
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
    return {.raster = std::make_unique<PngSource>(input.data, input.source_name)};
}

}  // namespace veskaro
