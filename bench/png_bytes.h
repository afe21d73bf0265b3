// PNG bytes of 8-bit RGB or RGBA pixels, for the benchmarks' own pictures.
#pragma once

#include <spng.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

// Takes rows packed without padding, 3 or 4 bytes per pixel: a 2×2 RGBA picture is exactly 16
// bytes. Throws std::runtime_error when libspng refuses the picture, for instance because the
// length does not match the dimensions.
inline std::vector<unsigned char> png_bytes(std::uint32_t width, std::uint32_t height, bool alpha,
                                            const std::vector<unsigned char>& pixels,
                                            int compression_level) {
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER),
                                                            &spng_ctx_free);
    // Has libspng collect the stream in memory; it must be set before encoding starts.
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, compression_level);
    spng_ihdr ihdr{};
    ihdr.width = width;
    ihdr.height = height;
    ihdr.bit_depth = 8;
    ihdr.color_type = alpha ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(ctx.get(), &ihdr);
    // SPNG_FMT_PNG says the pixels already have the layout the header declares, and finalizing
    // writes the closing chunk.
    if (spng_encode_image(ctx.get(), pixels.data(), pixels.size(), SPNG_FMT_PNG,
                          SPNG_ENCODE_FINALIZE) != 0) {
        throw std::runtime_error("could not encode the benchmark picture");
    }
    std::size_t length = 0;
    int error = 0;
    // libspng hands this buffer over to the caller, and it comes from malloc, hence std::free.
    std::unique_ptr<void, decltype(&std::free)> buffer(
        spng_get_png_buffer(ctx.get(), &length, &error), &std::free);
    const auto* bytes = static_cast<const unsigned char*>(buffer.get());
    // Copied out while `buffer` still holds the memory, which is freed on return.
    return std::vector<unsigned char>(bytes, bytes + length);
}
