// Time of the whole in-memory job: decode, five Lanczos sizes, five PNG streams.
#include <benchmark/benchmark.h>
#include <spng.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>

#include "icon/image_preparation.h"

namespace {

// A deterministic picture: smooth gradients with noise, RGB or RGBA.
veskaro::Bytes generated_png(std::uint32_t width, std::uint32_t height, bool alpha) {
    const int channels = alpha ? 4 : 3;
    veskaro::Bytes pixels(std::size_t{width} * height * channels);
    std::mt19937 generator(1);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(std::size_t{y} * width + x) * channels];
            const std::uint32_t noise = generator();
            p[0] = static_cast<std::uint8_t>(x * 255 / width + (noise & 15));
            p[1] = static_cast<std::uint8_t>(y * 255 / height + ((noise >> 4) & 15));
            p[2] = static_cast<std::uint8_t>(noise >> 8);
            if (alpha) p[3] = static_cast<std::uint8_t>(noise >> 16);
        }
    }
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER),
                                                            &spng_ctx_free);
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 1);
    spng_ihdr ihdr{width,
                   height,
                   8,
                   static_cast<std::uint8_t>(alpha ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA
                                                   : SPNG_COLOR_TYPE_TRUECOLOR),
                   0,
                   0,
                   0};
    spng_set_ihdr(ctx.get(), &ihdr);
    if (spng_encode_image(ctx.get(), pixels.data(), pixels.size(), SPNG_FMT_PNG,
                          SPNG_ENCODE_FINALIZE) != 0) {
        throw std::runtime_error("could not make the benchmark picture");
    }
    std::size_t length = 0;
    int error = 0;
    std::unique_ptr<void, decltype(&std::free)> buffer(
        spng_get_png_buffer(ctx.get(), &length, &error), &std::free);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer.get());
    return veskaro::Bytes(bytes, bytes + length);
}

void encode_icon(benchmark::State& state, std::uint32_t width, std::uint32_t height, bool alpha) {
    const veskaro::Bytes png = generated_png(width, height, alpha);
    for (auto _ : state) {
        benchmark::DoNotOptimize(veskaro::encode_icon_images(png, "bench", veskaro::ICON_SIZES));
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t{width} * height);
}

BENCHMARK_CAPTURE(encode_icon, rgba_1024, 1024, 1024, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encode_icon, rgba_4096, 4096, 4096, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encode_icon, rgb_6000x4000, 6000, 4000, false)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
