// The icon's PNG streams: encoding RGBA pictures through libspng, and reading a PNG stream back
// whole. Source pictures of every format are read through icon/sources/picture_source.h.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "icon/icon_types.h"

namespace veskaro {

// True when `data` begins with the 8-byte PNG signature.
bool has_png_signature(std::span<const std::uint8_t> data);

// Decodes every PNG layout (palette, grey, grey with alpha, RGB, RGBA; 1 to 16 bits; Adam7)
// to straight 8-bit RGBA, transparency from tRNS included, as the PNG source reads a picture
// (icon/sources/png_source.cpp): 16-bit samples rounded to the nearest 8-bit value, an iCCP
// profile converted to sRGB. Throws IconError naming `source_name` and the cause, also for
// data that is not a PNG.
RgbaImage decode_png(std::span<const std::uint8_t> data, const std::string& source_name);

// One complete PNG stream of colour type 6, bit depth 8, without ancillary chunks.
Bytes encode_png(const RgbaImage& image);

// encode_png of each picture, in the same order, the work spread over the cores: the streams
// are the same bytes as encode_png's.
std::vector<Bytes> encode_pngs(std::span<const RgbaImage> images);

}  // namespace veskaro
