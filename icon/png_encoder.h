// The icon's PNG streams: RGBA pictures filtered by libspng and compressed by zlib or libdeflate.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "icon/icon_types.h"

namespace veskaro {

// One complete PNG stream of colour type 6, bit depth 8, without ancillary chunks.
Bytes encode_png(const RgbaImage& image);

// encode_png of each picture, in the same order, the work spread over `threads` threads, the
// caller's included (0 for one per core): the streams are the same bytes as encode_png's.
std::vector<Bytes> encode_pngs(std::span<const RgbaImage> images, unsigned threads = 0);

// The steps of encode_png, apart for the benchmark that measures the compressors on them
// (bench/final_encode.cpp).
namespace png_steps {

// libspng's filter choices tried for every picture, in the order of their ranking.
std::span<const int> filter_choices();

// The length of the stream with the filter choice `filter_choice`, compressed at the ranking
// level.
std::size_t trial_length(const RgbaImage& image, int filter_choice);

// The picture's rows, each after its filter type byte, as libspng filters them with
// `filter_choice`: what the PNG's image data compresses.
Bytes filtered_rows(const RgbaImage& image, int filter_choice);

// `rows` as a zlib stream by libdeflate at `level`.
Bytes libdeflate_compressed(std::span<const std::uint8_t> rows, int level);

// The PNG stream of the picture whose filtered rows `compressed` holds as a zlib stream.
Bytes png_stream(const RgbaImage& image, std::span<const std::uint8_t> compressed);

}  // namespace png_steps

}  // namespace veskaro
