// The resampler alone: one size at a time from a 4096² picture, and all five together.
#include <benchmark/benchmark.h>

#include <random>

#include "icon/resampler.h"

namespace {

// Built on the first call and shared by the benchmarks after that, so 64 MiB of pixels are
// generated only once per run.
const veskaro::RgbaImage& picture() {
    static const veskaro::RgbaImage image = [] {
        veskaro::RgbaImage p{4096, 4096, veskaro::Bytes(std::size_t{4096} * 4096 * 4)};
        std::mt19937 generator(7);
        // Each byte, alpha included, is the low eight bits of its own draw, so neighbouring pixels
        // have nothing in common.
        for (auto& byte : p.pixels) byte = static_cast<std::uint8_t>(generator());
        return p;
    }();
    return image;
}

void resample_one_size(benchmark::State& state) {
    // The value given by Arg below, used as both width and height.
    const std::uint32_t side = static_cast<std::uint32_t>(state.range(0));
    const veskaro::IconSize sizes[] = {{side, side}};
    picture();  // made before the timing starts
    for (auto _ : state) benchmark::DoNotOptimize(veskaro::resample_lanczos(picture(), sizes));
}

void resample_icon_sizes(benchmark::State& state) {
    // Called ahead of the loop here too, since this benchmark may be the only one selected and
    // would otherwise time the picture's making.
    picture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(veskaro::resample_lanczos(picture(), veskaro::ICON_SIZES));
    }
}

BENCHMARK(resample_one_size)
    ->Arg(16)
    ->Arg(32)
    ->Arg(48)
    ->Arg(64)
    ->Arg(128)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(resample_icon_sizes)->Unit(benchmark::kMillisecond);

}  // namespace
