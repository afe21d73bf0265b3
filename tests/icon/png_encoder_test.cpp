#include "icon/png_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "icon/sources/picture_source.h"
#include "support/test_support.h"

namespace veskaro {
namespace {

// A flat picture of `side`², one colour on the left half and another on the right: rows that
// compress far, as a logo's do.
RgbaImage flat_picture(std::uint32_t side) {
    RgbaImage picture{side, side, Bytes(std::size_t{side} * side * 4)};
    for (std::size_t k = 0; k < picture.pixels.size(); k += 4) {
        const bool left = (k / 4) % side < side / 2;
        const std::uint8_t colour[] = {std::uint8_t(left ? 200 : 20), 90, 30, 255};
        std::copy(std::begin(colour), std::end(colour), picture.pixels.begin() + k);
    }
    return picture;
}

// Whatever compresses the rows (zlib for small and flat pictures, libdeflate for large detailed
// ones), the stream holds IHDR (colour type 6, depth 8), IDAT and IEND and nothing else, and
// gives back the picture's pixels.
TEST(PngEncoder, WritesRgba8WithoutAncillaryChunks) {
    const RgbaImage pictures[] = {testing::random_picture(21, 9, 7),
                                  testing::random_picture(128, 128, 8), flat_picture(256)};
    for (const RgbaImage& picture : pictures) {
        SCOPED_TRACE(std::to_string(picture.width) + "×" + std::to_string(picture.height));
        const Bytes stream = encode_png(picture);
        ASSERT_TRUE(testing::begins_with_png_signature(stream));

        std::vector<std::string> chunk_types;
        std::size_t at = 8;
        while (at + 8 <= stream.size()) {
            const std::uint32_t length = (stream[at] << 24) | (stream[at + 1] << 16) |
                                         (stream[at + 2] << 8) | stream[at + 3];
            chunk_types.emplace_back(stream.begin() + at + 4, stream.begin() + at + 8);
            if (chunk_types.back() == "IHDR") {
                EXPECT_EQ(stream[at + 8 + 8], 8);   // bit depth
                EXPECT_EQ(stream[at + 8 + 9], 6);   // colour type
                EXPECT_EQ(stream[at + 8 + 12], 0);  // no interlacing
            }
            at += 12 + length;
        }
        EXPECT_EQ(at, stream.size()) << "the stream ends with the end of its IEND chunk";
        ASSERT_GE(chunk_types.size(), 3u);
        EXPECT_EQ(chunk_types.front(), "IHDR");
        EXPECT_EQ(chunk_types.back(), "IEND");
        for (std::size_t k = 1; k + 1 < chunk_types.size(); ++k) EXPECT_EQ(chunk_types[k], "IDAT");

        const RgbaImage decoded = decode_picture(stream, "stream");
        EXPECT_EQ(decoded.pixels, picture.pixels);
    }
}

// Spread over the cores, the trials still keep each picture's smallest stream.
TEST(PngEncoder, EncodesSeveralPicturesAsOneAtATime) {
    std::vector<RgbaImage> pictures;
    for (std::uint32_t k = 0; k < 5; ++k) {
        pictures.push_back(testing::random_picture(3 + 9 * k, 2 + 5 * k, k, k % 2));
    }
    pictures.push_back(testing::random_picture(160, 160, 9));
    std::vector<Bytes> alone;
    for (const RgbaImage& picture : pictures) alone.push_back(encode_png(picture));
    // One thread, fewer threads than a picture's steps, and one per core: a picture's final
    // stream waits for its trials, which come before it, whoever takes them.
    for (const unsigned threads : {1u, 2u, 0u}) {
        EXPECT_EQ(encode_pngs(pictures, threads), alone) << threads << " threads";
    }
}

}  // namespace
}  // namespace veskaro
