#include "icon/png_codec.h"

#include <spng.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace veskaro {
namespace {

constexpr std::uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Deflate cannot expand one byte into more than 1032; with the chunk framing around it, no
// valid file carries more pixel data than this many times its own length.
constexpr std::uint64_t max_inflate_ratio = 1040;

// Ancillary chunks kept in memory at most (text, profiles, ...); a file that needs more is
// refused rather than allowed to exhaust memory.
constexpr std::size_t chunk_cache_limit = std::size_t{64} << 20;

struct ContextDeleter {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

Context new_context(int flags) {
    Context ctx(spng_ctx_new(flags));
    if (!ctx) throw std::bad_alloc();
    return ctx;
}

std::string pixels_text(std::uint64_t width, std::uint64_t height) {
    return std::to_string(width) + "×" + std::to_string(height) + " 像素";
}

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

// Bytes the zlib stream must inflate to: one filter byte and the packed samples per row.
std::uint64_t filtered_data_length(const spng_ihdr& ihdr) {
    const std::uint64_t bits_per_pixel =
        static_cast<std::uint64_t>(channels_of(ihdr.color_type)) * ihdr.bit_depth;
    return static_cast<std::uint64_t>(ihdr.height) *
           (1 + (static_cast<std::uint64_t>(ihdr.width) * bits_per_pixel + 7) / 8);
}

IconError too_large(const std::string& source_name, std::uint64_t width, std::uint64_t height) {
    return reading_failure(source_name, "图片太大（" + pixels_text(width, height) + "），内存不足");
}

// libspng's codes for memory that ran out, its own or zlib's.
bool out_of_memory(int error) { return error == SPNG_EMEM || error == SPNG_EZLIB_INIT; }

IconError encoding_failure(int error) {
    if (out_of_memory(error)) throw std::bad_alloc();
    return IconError(std::string("PNG编码失败（") + spng_strerror(error) + "）");
}

std::uint8_t round_16_to_8(std::uint16_t sample) {
    return static_cast<std::uint8_t>((sample * 255u + 32767u) / 65535u);
}

}  // namespace

bool has_png_signature(std::span<const std::uint8_t> data) {
    return data.size() >= sizeof png_signature &&
           std::memcmp(data.data(), png_signature, sizeof png_signature) == 0;
}

struct PngRowDecoder::State {
    std::string source_name;
    Context ctx;
    spng_ihdr ihdr{};
    std::uint32_t next_row = 0;
    bool sixteen_bit = false;
    std::vector<std::uint8_t> wide_row;  // one row of 16-bit samples
    Bytes whole;                         // an interlaced picture, decoded at once

    IconError damaged(int error) const {
        if (out_of_memory(error)) throw std::bad_alloc();
        return reading_failure(
            source_name, std::string("PNG数据已损坏或不完整（") + spng_strerror(error) + "）");
    }
};

PngRowDecoder::PngRowDecoder(std::span<const std::uint8_t> data, const std::string& source_name)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.source_name = source_name;
    if (data.empty()) throw reading_failure(source_name, "文件是空的");
    if (!has_png_signature(data)) {
        throw reading_failure(source_name, "这不是PNG图片（文件开头没有PNG签名）");
    }
    s.ctx = new_context(0);
    spng_set_png_buffer(s.ctx.get(), data.data(), data.size());
    spng_set_chunk_limits(s.ctx.get(), 0x7fffffff, chunk_cache_limit);

    if (int error = spng_get_ihdr(s.ctx.get(), &s.ihdr)) throw s.damaged(error);
    // A header can claim any size; refuse before working on what the data could never fill.
    if (filtered_data_length(s.ihdr) / max_inflate_ratio > data.size()) {
        throw reading_failure(source_name, "PNG数据不完整：文件头声明 " +
                                               pixels_text(s.ihdr.width, s.ihdr.height) +
                                               "，但文件中的图像数据远远不够");
    }

    s.sixteen_bit = s.ihdr.bit_depth == 16;
    const int format = s.sixteen_bit ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
    try {
        if (s.ihdr.interlace_method != SPNG_INTERLACE_NONE) {
            std::size_t length = 0;
            if (int error = spng_decoded_image_size(s.ctx.get(), format, &length)) {
                throw s.damaged(error);
            }
            s.whole.resize(length);
            if (int error = spng_decode_image(s.ctx.get(), s.whole.data(), length, format,
                                              SPNG_DECODE_TRNS)) {
                throw s.damaged(error);
            }
        } else {
            if (int error = spng_decode_image(s.ctx.get(), nullptr, 0, format,
                                              SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE)) {
                throw s.damaged(error);
            }
            if (s.sixteen_bit) s.wide_row.resize(std::size_t{s.ihdr.width} * 8);
        }
    } catch (const std::bad_alloc&) {
        throw too_large(source_name, s.ihdr.width, s.ihdr.height);
    } catch (const std::length_error&) {
        throw too_large(source_name, s.ihdr.width, s.ihdr.height);
    }
}

PngRowDecoder::~PngRowDecoder() = default;

std::uint32_t PngRowDecoder::width() const { return state_->ihdr.width; }
std::uint32_t PngRowDecoder::height() const { return state_->ihdr.height; }

std::uint32_t PngRowDecoder::read_rows(std::uint8_t* out, std::uint32_t max_rows) {
    State& s = *state_;
    const std::size_t row_bytes = std::size_t{s.ihdr.width} * 4;  // also the samples a row
    const std::uint32_t count = std::min(max_rows, s.ihdr.height - s.next_row);
    for (std::uint32_t k = 0; k < count; ++k, out += row_bytes) {
        const std::uint8_t* wide = nullptr;
        if (!s.whole.empty()) {
            const std::size_t sample_bytes = s.sixteen_bit ? 2 : 1;
            const std::uint8_t* row = s.whole.data() + (s.next_row + k) * row_bytes * sample_bytes;
            if (!s.sixteen_bit) {
                std::memcpy(out, row, row_bytes);
                continue;
            }
            wide = row;
        } else {
            std::uint8_t* target = s.sixteen_bit ? s.wide_row.data() : out;
            const std::size_t length = s.sixteen_bit ? s.wide_row.size() : row_bytes;
            const int error = spng_decode_row(s.ctx.get(), target, length);
            if (error != 0 && !(error == SPNG_EOI && s.next_row + k + 1 == s.ihdr.height)) {
                throw s.damaged(error);
            }
            if (!s.sixteen_bit) continue;
            wide = s.wide_row.data();
        }
        for (std::size_t i = 0; i < row_bytes; ++i) {
            std::uint16_t sample;
            std::memcpy(&sample, wide + 2 * i, sizeof sample);
            out[i] = round_16_to_8(sample);
        }
    }
    s.next_row += count;
    return count;
}

RgbaImage decode_png(std::span<const std::uint8_t> data, const std::string& source_name) {
    PngRowDecoder decoder(data, source_name);
    RgbaImage image{decoder.width(), decoder.height(), {}};
    try {
        image.pixels.resize(std::size_t{image.width} * image.height * 4);
    } catch (const std::bad_alloc&) {
        throw too_large(source_name, image.width, image.height);
    }
    decoder.read_rows(image.pixels.data(), image.height);
    return image;
}

namespace {

Bytes encode_with(const RgbaImage& image, int filter_choice) {
    Context ctx = new_context(SPNG_CTX_ENCODER);
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 9);
    spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, filter_choice);

    spng_ihdr ihdr{};
    ihdr.width = image.width;
    ihdr.height = image.height;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    if (int error = spng_set_ihdr(ctx.get(), &ihdr)) {
        throw encoding_failure(error);
    }
    if (int error = spng_encode_image(ctx.get(), image.pixels.data(), image.pixels.size(),
                                      SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE)) {
        throw encoding_failure(error);
    }

    std::size_t length = 0;
    int error = 0;
    std::unique_ptr<void, decltype(&std::free)> buffer(
        spng_get_png_buffer(ctx.get(), &length, &error), &std::free);
    if (!buffer) throw encoding_failure(error);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer.get());
    return Bytes(bytes, bytes + length);
}

}  // namespace

Bytes encode_png(const RgbaImage& image) {
    // Icon images are small, so trying each row filter, and the adaptive choice among them, at
    // the strongest compression costs little and keeps the icon file small.
    constexpr int filter_choices[] = {SPNG_FILTER_CHOICE_ALL, SPNG_FILTER_CHOICE_NONE,
                                      SPNG_FILTER_CHOICE_SUB, SPNG_FILTER_CHOICE_UP,
                                      SPNG_FILTER_CHOICE_AVG, SPNG_FILTER_CHOICE_PAETH};
    Bytes smallest;
    for (int choice : filter_choices) {
        Bytes stream = encode_with(image, choice);
        if (smallest.empty() || stream.size() < smallest.size()) smallest = std::move(stream);
    }
    return smallest;
}

}  // namespace veskaro
