// The resampler's inner loops, built once portably and once for every faster instruction set this
// compiler can target, and the choice between them. Private to the resampler's files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "icon/resampler.h"
#include "icon/resampler_weights.h"

namespace veskaro {

// The horizontal weights laid out for the inner loop: taps in groups of eight, zero-filled, so
// that one 8-wide load holds a group. The inner loop spreads each pair of taps over the four
// channels of its two pixels, so one 8-wide multiply-add takes two source pixels, and sums the
// four pairs of a group apart, so four multiply-adds are in flight at once. One float per tap,
// not one per channel: a wide picture's weights are read again for every row, and at a quarter
// of the size they stay in the cache.
inline constexpr std::size_t pairs_per_group = 4;
inline constexpr std::size_t taps_per_group = 2 * pairs_per_group;
// Zero pixels kept past the end of a premultiplied row, which the zero weights that fill up the
// last group of taps read.
inline constexpr std::size_t row_padding_pixels = taps_per_group;

struct GroupedWeights {
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> groups;
    std::vector<float> weights;
    std::size_t stride = 0;  // groups per output pixel
};

// The room for the weights that take `in` pixels to `out`, grouped; then `axis`, those weights,
// grouped into it (without allocating, as fill_axis_weights).
GroupedWeights grouped_weights_room(std::uint32_t in, std::uint32_t out);
void fill_grouped_weights(const AxisWeights& axis, GroupedWeights& grouped);

// One build of the inner loops.
struct Kernels {
    // One source row with colours multiplied by alpha: R·A, G·A, B·A, A.
    void (*premultiply_row)(const std::uint8_t* row, std::uint32_t width, float* out);
    // Filters a premultiplied row across; `in` ends in row_padding_pixels zero pixels.
    void (*filter_across)(const float* in, const GroupedWeights& axis, float* out);
    // sums += weight × row, over one output row of floats.
    void (*add_scaled)(float* sums, const float* row, float weight, std::size_t count);
};

// The build that `choice` asks for on this processor.
const Kernels& kernels_for(ResamplerKernels choice);

// Back from premultiplied sums to straight 8-bit RGBA: each value clamped to 0..255 and rounded
// to nearest, and colour 0 where alpha ends at 0.
void unpremultiply_row(const float* in, std::size_t width, std::uint8_t* out);

}  // namespace veskaro
