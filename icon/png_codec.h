// PNG decoding to straight 8-bit RGBA and PNG encoding of RGBA pictures, through libspng.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "icon/icon_types.h"

namespace veskaro {

// True when `data` begins with the 8-byte PNG signature.
bool has_png_signature(std::span<const std::uint8_t> data);

// Decodes a PNG row by row, top to bottom, to straight 8-bit RGBA, so a large picture never
// has to be held whole (interlaced pictures are the exception: their rows arrive out of order,
// so they are decoded whole first). Conversion rules and failures as for decode_png.
class PngRowDecoder {
  public:
    PngRowDecoder(std::span<const std::uint8_t> data, const std::string& source_name);
    ~PngRowDecoder();
    PngRowDecoder(const PngRowDecoder&) = delete;
    PngRowDecoder& operator=(const PngRowDecoder&) = delete;

    std::uint32_t width() const;
    std::uint32_t height() const;

    // Decodes up to `max_rows` next rows into `out` (width × 4 bytes each) and returns how many;
    // 0 once every row has been read.
    std::uint32_t read_rows(std::uint8_t* out, std::uint32_t max_rows);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Decodes every PNG layout (palette, grey, grey with alpha, RGB, RGBA; 1 to 16 bits; Adam7)
// to straight 8-bit RGBA, transparency from tRNS included. 16-bit samples are rounded to the
// nearest 8-bit value; no gamma or colour-profile conversion is made. Throws IconError naming
// `source_name` and the cause.
RgbaImage decode_png(std::span<const std::uint8_t> data, const std::string& source_name);

// One complete PNG stream of colour type 6, bit depth 8, without ancillary chunks.
Bytes encode_png(const RgbaImage& image);

}  // namespace veskaro
