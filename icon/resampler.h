// The exact separable Lanczos-3 resampler.
//
// Per axis, with scale s = in/out and filter scale f = max(s, 1), output pixel i has its centre
// at c = (i + 0.5) s in input coordinates and input pixel j weighs L((j + 0.5 - c) / f), where
// L(x) = sinc(x) sinc(x/3) for |x| < 3 and 0 beyond. The weights of the pixels inside the
// picture are normalised to sum 1, so nothing is added at the borders and nothing is cut away.
// Colours are weighted by alpha while filtering, so transparent pixels lend no colour to the
// edges. Nothing is clipped or rounded between the two passes: only the final value is clamped
// to 0..255 and rounded to nearest, and a pixel whose alpha ends at 0 gets colour 0, at every
// size, the picture's own included.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "icon/icon_types.h"

namespace veskaro {

// The Lanczos-3 kernel, the one place that defines the filter's shape.
double lanczos3(double x);

// Which build of the inner loops runs: the fastest this processor can run, or the portable one
// every processor runs. Both give the same bytes; the choice is there so that this can be shown.
enum class ResamplerKernels { fastest, portable };

// True when this build on this processor has faster inner loops than the portable ones (AVX2
// with GCC or clang on x86-64); otherwise both choices run the same code.
bool fastest_kernels_differ_from_portable();

// Weights made for one picture, kept for the pictures that come after it: the jobs of a set,
// whose pictures often have the same sides, hold one between them. Safe to share across threads.
struct WeightCache;
std::shared_ptr<WeightCache> make_weight_cache();

// Resamples a picture that arrives row by row, top to bottom, to every size at once, so the
// whole picture never has to be in memory. Each source row is filtered across for every size
// as it arrives and added into the rows of every size that it touches down, on worker threads
// (one group of sizes each, so the result does not depend on how many there are) while the
// caller produces the next rows. A size equal to the picture's gives back its pixels.
class StreamingResampler {
  public:
    // `threads` workers, 0 for one per core beside the caller's, or no_workers for none: the
    // caller's thread then does the work as the rows arrive. Weights are taken from `weights`
    // and kept there, when given. Throws std::invalid_argument for an empty picture or a size
    // of 0.
    StreamingResampler(std::uint32_t width, std::uint32_t height, std::span<const IconSize> sizes,
                       unsigned threads = 0, ResamplerKernels kernels = ResamplerKernels::fastest,
                       std::shared_ptr<WeightCache> weights = nullptr);
    static constexpr unsigned no_workers = static_cast<unsigned>(-1);
    ~StreamingResampler();
    StreamingResampler(const StreamingResampler&) = delete;
    StreamingResampler& operator=(const StreamingResampler&) = delete;

    // The next `count` rows, RGBA8, width × 4 bytes each; kept alive until they are used.
    void add_rows(std::shared_ptr<const std::uint8_t> rows, std::uint32_t count);

    // Once every row has been added: the pictures, in the order of the sizes.
    std::vector<RgbaImage> finish();

  private:
    struct Shared;
    std::unique_ptr<Shared> shared_;
};

// The whole of `source` resampled to every size.
std::vector<RgbaImage> resample_lanczos(const RgbaImage& source, std::span<const IconSize> sizes,
                                        ResamplerKernels kernels = ResamplerKernels::fastest);

}  // namespace veskaro
