// Time of the whole in-memory job: decode, five Lanczos sizes, five PNG streams.
#include <benchmark/benchmark.h>

#include <random>

#include "bench/png_bytes.h"
#include "icon/image_preparation.h"

namespace {

// A deterministic picture: smooth gradients with noise, RGB or RGBA.
veskaro::Bytes generated_png(std::uint32_t width, std::uint32_t height, bool alpha) {
    const int channels = alpha ? 4 : 3;
    veskaro::Bytes pixels(std::size_t{width} * height * channels);
    // The fixed seed gives each run the same pixels, so timings from different runs compare like
    // with like.
    std::mt19937 generator(1);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(std::size_t{y} * width + x) * channels];
            // One 32-bit draw serves the whole pixel: bits 0–3 for red, 4–7 for green, 8–15 for
            // blue and 16–23 for alpha. Only the first two channels carry a gradient.
            const std::uint32_t noise = generator();
            p[0] = static_cast<std::uint8_t>(x * 255 / width + (noise & 15));
            p[1] = static_cast<std::uint8_t>(y * 255 / height + ((noise >> 4) & 15));
            p[2] = static_cast<std::uint8_t>(noise >> 8);
            if (alpha) p[3] = static_cast<std::uint8_t>(noise >> 16);
        }
    }
    return png_bytes(width, height, alpha, pixels, 1);
}

void encode_icon(benchmark::State& state, std::uint32_t width, std::uint32_t height, bool alpha) {
    // Made once, ahead of the timed loop, so building the source picture never counts.
    const veskaro::Bytes png = generated_png(width, height, alpha);
    for (auto _ : state) {
        benchmark::DoNotOptimize(veskaro::encode_icon_images({png, "bench"}, veskaro::ICON_SIZES));
    }
    // Items are source pixels, 1,048,576 per pass for 1024×1024, so the rates of different sizes
    // can be compared. The 64-bit factor widens the product before it is multiplied out.
    state.SetItemsProcessed(state.iterations() * std::int64_t{width} * height);
}

BENCHMARK_CAPTURE(encode_icon, rgba_1024, 1024, 1024, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encode_icon, rgba_4096, 4096, 4096, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encode_icon, rgb_6000x4000, 6000, 4000, false)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
