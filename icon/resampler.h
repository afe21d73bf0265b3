// The exact separable Lanczos-3 resampler.
//
// Per axis, with scale s = in/out and filter scale f = max(s, 1), output pixel i has its centre
// at c = (i + 0.5) s in input coordinates and input pixel j weighs L((j + 0.5 - c) / f), where
// L(x) = sinc(x) sinc(x/3) for |x| < 3 and 0 beyond. The weights of the pixels inside the
// picture are normalised to sum 1, so nothing is added at the borders and nothing is cut away.
// Colours are weighted by alpha while filtering, so transparent pixels lend no colour to the
// edges. Nothing is clipped or rounded between the two passes: only the final value is clamped
// to 0..255 and rounded to nearest, and a pixel whose alpha ends at 0 gets colour 0.
#pragma once

#include <span>
#include <vector>

#include "icon/icon_types.h"

namespace veskaro {

// The Lanczos-3 kernel, the one place that defines the filter's shape.
double lanczos3(double x);

// Resamples the whole of `source` to every size, each from the full source. A size equal to
// the source's gives back the source's pixels. Throws std::invalid_argument for an empty
// picture or a size of 0.
std::vector<RgbaImage> resample_lanczos(const RgbaImage& source, std::span<const IconSize> sizes);

}  // namespace veskaro
