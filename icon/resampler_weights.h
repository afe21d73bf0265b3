// The filter's maths: the weights of one axis, from the Lanczos-3 kernel (see resampler.h for the
// definition). Private to the resampler's files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace veskaro {

// Weights of one axis, computed once per size: output pixel i reads `count[i]` input pixels
// from `first[i]` on, with weights at weights[i * stride ...].
struct AxisWeights {
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> count;
    std::vector<float> weights;
    std::size_t stride = 0;
};

// The weights that take `in` pixels to `out` along one axis. Each output pixel's window is whole,
// zero weights included, so that windows' starts and ends never go backwards from one output
// pixel to the next.
AxisWeights compute_axis_weights(std::uint32_t in, std::uint32_t out);

}  // namespace veskaro
