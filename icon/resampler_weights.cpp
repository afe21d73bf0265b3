#include "icon/resampler_weights.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "icon/resampler.h"

namespace veskaro {
namespace {

constexpr double lanczos_lobes = 3.0;

// sin(πx) for x ≥ 0 from plain arithmetic, so that the weights do not depend on the system's
// maths library: the icon's bytes are the same on every system. The argument is reduced exactly
// to r in [0, 1/2], and sin(πr) summed as its Taylor series, whose terms beyond the last one
// kept are below 2·10⁻¹⁸ there.
double sin_pi(double x) {
    const double whole = std::floor(x);
    double r = x - whole;  // exact
    const double sign = std::fmod(whole, 2.0) == 0.0 ? 1.0 : -1.0;
    if (r > 0.5) r = 1.0 - r;  // exact, and sin(π(1 − r)) = sin(πr)
    const double t = std::numbers::pi * r;
    const double t2 = t * t;
    double series = 1.0;
    for (int n = 21; n >= 3; n -= 2) series = 1.0 - t2 / (n * (n - 1)) * series;
    return sign * t * series;
}

}  // namespace

double lanczos3(double x) {
    x = std::abs(x);
    if (x >= lanczos_lobes) return 0.0;
    if (x == 0.0) return 1.0;
    // Whole numbers are exact zeros of the kernel; sin() would leave a trace of rounding.
    if (x == std::floor(x)) return 0.0;
    const double pi_x = std::numbers::pi * x;
    return lanczos_lobes * sin_pi(x) * sin_pi(x / lanczos_lobes) / (pi_x * pi_x);
}

namespace {

struct AxisShape {
    double scale, filter_scale, support;
    std::size_t stride;
};

AxisShape axis_shape(std::uint32_t in, std::uint32_t out) {
    const double scale = static_cast<double>(in) / out;
    const double filter_scale = std::max(scale, 1.0);
    const double support = lanczos_lobes * filter_scale;
    return {scale, filter_scale, support, static_cast<std::size_t>(std::ceil(2 * support)) + 2};
}

}  // namespace

std::size_t axis_weights_stride(std::uint32_t in, std::uint32_t out) {
    return axis_shape(in, out).stride;
}

AxisWeights axis_weights_room(std::uint32_t in, std::uint32_t out) {
    AxisWeights axis;
    axis.stride = axis_weights_stride(in, out);
    axis.first.resize(out);
    axis.count.resize(out);
    axis.weights.assign(axis.stride * out, 0.0f);
    return axis;
}

AxisWeights compute_axis_weights(std::uint32_t in, std::uint32_t out) {
    AxisWeights axis = axis_weights_room(in, out);
    std::vector<double> taps(axis.stride);
    fill_axis_weights(in, out, axis, taps);
    return axis;
}

void fill_axis_weights(std::uint32_t in, std::uint32_t out, AxisWeights& axis,
                       std::span<double> taps) {
    [[maybe_unused]] const auto [scale, filter_scale, support, stride] = axis_shape(in, out);
    for (std::uint32_t i = 0; i < out; ++i) {
        const double centre = (i + 0.5) * scale;
        // Pixel j's centre is j + 0.5; it is inside the support when |j + 0.5 - centre| < support,
        // that is for floor(centre - support - 0.5) < j < ceil(centre + support - 0.5).
        const auto lo = static_cast<std::int64_t>(std::floor(centre - support - 0.5)) + 1;
        const auto hi = static_cast<std::int64_t>(std::ceil(centre + support - 0.5));
        const std::int64_t begin = std::max<std::int64_t>(lo, 0);
        const std::int64_t end = std::min<std::int64_t>(hi, in);

        // The whole window is kept, zero weights included: a window that started at its first
        // non-zero weight would not start later for every later output pixel (when a centre
        // falls exactly on a source pixel's centre, the neighbours' weights are all zero), and
        // the vertical pass relies on windows whose starts and ends never go backwards.
        double sum = 0;
        for (std::int64_t j = begin; j < end; ++j) {
            const double w = lanczos3((j + 0.5 - centre) / filter_scale);
            taps[static_cast<std::size_t>(j - begin)] = w;
            sum += w;
        }
        const auto n = static_cast<std::size_t>(end - begin);
        axis.first[i] = static_cast<std::uint32_t>(begin);
        axis.count[i] = static_cast<std::uint32_t>(n);
        for (std::size_t k = 0; k < n; ++k) {
            axis.weights[i * axis.stride + k] = static_cast<float>(taps[k] / sum);
        }
    }
}

}  // namespace veskaro
