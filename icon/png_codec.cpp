#include "icon/png_codec.h"

#include <spng.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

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

std::uint8_t round_16_to_8(std::uint16_t sample) {
    return static_cast<std::uint8_t>((sample * 255u + 32767u) / 65535u);
}

}  // namespace

bool has_png_signature(std::span<const std::uint8_t> data) {
    return data.size() >= sizeof png_signature &&
           std::memcmp(data.data(), png_signature, sizeof png_signature) == 0;
}

RgbaImage decode_png(std::span<const std::uint8_t> data, const std::string& source_name) {
    if (data.empty()) throw reading_failure(source_name, "文件是空的");
    if (!has_png_signature(data)) {
        throw reading_failure(source_name, "这不是PNG图片（文件开头没有PNG签名）");
    }
    auto damaged = [&](int error) {
        return reading_failure(
            source_name, std::string("PNG数据已损坏或不完整（") + spng_strerror(error) + "）");
    };

    Context ctx = new_context(0);
    spng_set_png_buffer(ctx.get(), data.data(), data.size());
    spng_set_chunk_limits(ctx.get(), 0x7fffffff, chunk_cache_limit);

    spng_ihdr ihdr{};
    if (int error = spng_get_ihdr(ctx.get(), &ihdr)) throw damaged(error);
    // A header can claim any size; refuse before allocating what the data could never fill.
    if (filtered_data_length(ihdr) / max_inflate_ratio > data.size()) {
        throw reading_failure(source_name, "PNG数据不完整：文件头声明 " +
                                               pixels_text(ihdr.width, ihdr.height) +
                                               "，但文件中的图像数据远远不够");
    }

    const bool sixteen_bit = ihdr.bit_depth == 16;
    const int format = sixteen_bit ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
    std::size_t decoded_length = 0;
    if (int error = spng_decoded_image_size(ctx.get(), format, &decoded_length)) {
        throw damaged(error);
    }

    RgbaImage image{ihdr.width, ihdr.height, {}};
    try {
        image.pixels.resize(decoded_length);
    } catch (const std::bad_alloc&) {
        throw reading_failure(source_name,
                              "图片太大（" + pixels_text(ihdr.width, ihdr.height) + "），内存不足");
    }
    if (int error = spng_decode_image(ctx.get(), image.pixels.data(), image.pixels.size(), format,
                                      SPNG_DECODE_TRNS)) {
        throw damaged(error);
    }

    if (sixteen_bit) {
        // Narrow in place: sample k moves from byte 2k to byte k, never ahead of its source.
        const std::size_t samples = decoded_length / 2;
        for (std::size_t k = 0; k < samples; ++k) {
            std::uint16_t sample;
            std::memcpy(&sample, image.pixels.data() + 2 * k, sizeof sample);
            image.pixels[k] = round_16_to_8(sample);
        }
        image.pixels.resize(samples);
        image.pixels.shrink_to_fit();
    }
    return image;
}

Bytes encode_png(const RgbaImage& image) {
    Context ctx = new_context(SPNG_CTX_ENCODER);
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);

    spng_ihdr ihdr{};
    ihdr.width = image.width;
    ihdr.height = image.height;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    if (int error = spng_set_ihdr(ctx.get(), &ihdr)) {
        throw IconError(std::string("PNG编码失败（") + spng_strerror(error) + "）");
    }
    if (int error = spng_encode_image(ctx.get(), image.pixels.data(), image.pixels.size(),
                                      SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE)) {
        throw IconError(std::string("PNG编码失败（") + spng_strerror(error) + "）");
    }

    std::size_t length = 0;
    int error = 0;
    std::unique_ptr<void, decltype(&std::free)> buffer(
        spng_get_png_buffer(ctx.get(), &length, &error), &std::free);
    if (!buffer) throw IconError(std::string("PNG编码失败（") + spng_strerror(error) + "）");
    const auto* bytes = static_cast<const std::uint8_t*>(buffer.get());
    return Bytes(bytes, bytes + length);
}

}  // namespace veskaro
