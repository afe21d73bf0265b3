#include "icon/resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace veskaro {
namespace {

constexpr double lanczos_lobes = 3.0;

// Weights of one axis, computed once per size: output pixel i reads `count` input pixels from
// `first[i]` on, with weights at weights[i * stride ...].
struct AxisWeights {
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> count;
    std::vector<float> weights;
    std::size_t stride = 0;
};

AxisWeights compute_axis_weights(std::uint32_t in, std::uint32_t out) {
    const double scale = static_cast<double>(in) / out;
    const double filter_scale = std::max(scale, 1.0);
    const double support = lanczos_lobes * filter_scale;

    AxisWeights axis;
    axis.stride = static_cast<std::size_t>(std::ceil(2 * support)) + 2;
    axis.first.resize(out);
    axis.count.resize(out);
    axis.weights.assign(axis.stride * out, 0.0f);

    std::vector<double> taps(axis.stride);
    for (std::uint32_t i = 0; i < out; ++i) {
        const double centre = (i + 0.5) * scale;
        // Pixel j's centre is j + 0.5; it is inside the support when |j + 0.5 - centre| < support.
        const auto lo = static_cast<std::int64_t>(std::floor(centre - support - 0.5));
        const auto hi = static_cast<std::int64_t>(std::ceil(centre + support - 0.5));
        const std::int64_t begin = std::max<std::int64_t>(lo, 0);
        const std::int64_t end = std::min<std::int64_t>(hi + 1, in);

        double sum = 0;
        std::size_t n = 0;
        std::int64_t first_nonzero = -1;
        for (std::int64_t j = begin; j < end; ++j) {
            const double w = lanczos3((j + 0.5 - centre) / filter_scale);
            if (w == 0.0 && first_nonzero < 0) continue;
            if (first_nonzero < 0) first_nonzero = j;
            taps[n++] = w;
            sum += w;
        }
        while (n > 0 && taps[n - 1] == 0.0) --n;

        axis.first[i] = static_cast<std::uint32_t>(first_nonzero);
        axis.count[i] = static_cast<std::uint32_t>(n);
        for (std::size_t k = 0; k < n; ++k) {
            axis.weights[i * axis.stride + k] = static_cast<float>(taps[k] / sum);
        }
    }
    return axis;
}

// One source row with colours multiplied by alpha: R·A, G·A, B·A, A.
void premultiply_row(const std::uint8_t* row, std::uint32_t width, float* out) {
    for (std::uint32_t x = 0; x < width; ++x) {
        const float alpha = row[4 * x + 3];
        out[4 * x + 0] = row[4 * x + 0] * alpha;
        out[4 * x + 1] = row[4 * x + 1] * alpha;
        out[4 * x + 2] = row[4 * x + 2] * alpha;
        out[4 * x + 3] = alpha;
    }
}

void filter_row(const float* in, const AxisWeights& axis, float* out) {
    const std::size_t out_width = axis.first.size();
    for (std::size_t i = 0; i < out_width; ++i) {
        const float* w = &axis.weights[i * axis.stride];
        const float* p = in + 4 * static_cast<std::size_t>(axis.first[i]);
        float acc[4] = {0, 0, 0, 0};
        for (std::uint32_t k = 0; k < axis.count[i]; ++k) {
            for (int c = 0; c < 4; ++c) acc[c] += w[k] * p[4 * k + c];
        }
        for (int c = 0; c < 4; ++c) out[4 * i + c] = acc[c];
    }
}

std::uint8_t clamp_round(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 255.0f) return 255;
    return static_cast<std::uint8_t>(std::lround(value));
}

// Back from premultiplied sums to straight 8-bit RGBA.
void unpremultiply_row(const float* in, std::size_t width, std::uint8_t* out) {
    for (std::size_t x = 0; x < width; ++x) {
        const float alpha = in[4 * x + 3];
        const std::uint8_t alpha8 = clamp_round(alpha);
        out[4 * x + 3] = alpha8;
        for (int c = 0; c < 3; ++c) {
            out[4 * x + c] = alpha8 == 0 ? 0 : clamp_round(in[4 * x + c] / alpha);
        }
    }
}

}  // namespace

double lanczos3(double x) {
    x = std::abs(x);
    if (x >= lanczos_lobes) return 0.0;
    if (x == 0.0) return 1.0;
    // Whole numbers are exact zeros of the kernel; sin() would leave a trace of rounding.
    if (x == std::floor(x)) return 0.0;
    const double pi_x = std::numbers::pi * x;
    return lanczos_lobes * std::sin(pi_x) * std::sin(pi_x / lanczos_lobes) / (pi_x * pi_x);
}

std::vector<RgbaImage> resample_lanczos(const RgbaImage& source, std::span<const IconSize> sizes) {
    if (source.width == 0 || source.height == 0) {
        throw std::invalid_argument("图片没有像素");
    }
    for (const IconSize& size : sizes) {
        if (size.width == 0 || size.height == 0) throw std::invalid_argument("尺寸不能为 0");
    }

    const std::size_t in_width = source.width;
    const std::size_t in_height = source.height;

    // Horizontal pass of every size on each source row while the row is at hand.
    std::vector<AxisWeights> horizontal;
    std::vector<std::vector<float>> across(sizes.size());
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        horizontal.push_back(compute_axis_weights(source.width, sizes[s].width));
        across[s].resize(in_height * sizes[s].width * 4);
    }
    std::vector<float> row(in_width * 4);
    for (std::size_t y = 0; y < in_height; ++y) {
        premultiply_row(&source.pixels[y * in_width * 4], source.width, row.data());
        for (std::size_t s = 0; s < sizes.size(); ++s) {
            filter_row(row.data(), horizontal[s], &across[s][y * sizes[s].width * 4]);
        }
    }

    std::vector<RgbaImage> results;
    results.reserve(sizes.size());
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        const IconSize size = sizes[s];
        if (size.width == source.width && size.height == source.height) {
            results.push_back(source);
            continue;
        }
        const AxisWeights vertical = compute_axis_weights(source.height, size.height);
        const std::size_t row_floats = std::size_t{size.width} * 4;
        RgbaImage image{size.width, size.height, Bytes(row_floats * size.height)};
        std::vector<float> acc(row_floats);
        for (std::size_t i = 0; i < size.height; ++i) {
            std::fill(acc.begin(), acc.end(), 0.0f);
            const float* w = &vertical.weights[i * vertical.stride];
            for (std::uint32_t k = 0; k < vertical.count[i]; ++k) {
                const float* in = &across[s][(vertical.first[i] + k) * row_floats];
                for (std::size_t v = 0; v < row_floats; ++v) acc[v] += w[k] * in[v];
            }
            unpremultiply_row(acc.data(), size.width, &image.pixels[i * row_floats]);
        }
        results.push_back(std::move(image));
    }
    return results;
}

}  // namespace veskaro
