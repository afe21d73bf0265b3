// The icon's PNG streams: RGBA pictures encoded through libspng.
#pragma once

#include <span>
#include <vector>

#include "icon/icon_types.h"

namespace veskaro {

// One complete PNG stream of colour type 6, bit depth 8, without ancillary chunks.
Bytes encode_png(const RgbaImage& image);

// encode_png of each picture, in the same order, the work spread over `threads` threads, the
// caller's included (0 for one per core): the streams are the same bytes as encode_png's.
std::vector<Bytes> encode_pngs(std::span<const RgbaImage> images, unsigned threads = 0);

}  // namespace veskaro
