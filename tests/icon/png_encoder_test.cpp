/*
 * Reads the encoder's output as raw PNG bytes, chunk by chunk, then decodes it to show that the
 * pixels survive. A second check encodes five pictures as a batch and one at a time and compares
 * the streams byte for byte, so the batch has to arrive at the same encoding and keep the order of
 * the pictures.
 */
#include "icon/png_encoder.h"

#include <gtest/gtest.h>

#include "icon/sources/picture_source.h"
#include "support/test_support.h"

namespace veskaro {
namespace {

// The stream holds IHDR (colour type 6, depth 8), IDAT and IEND and nothing else.
TEST(PngEncoder, WritesRgba8WithoutAncillaryChunks) {
    const RgbaImage picture = testing::random_picture(21, 9, 7);
    const Bytes stream = encode_png(picture);
    ASSERT_TRUE(testing::begins_with_png_signature(stream));

    std::vector<std::string> chunk_types;
    std::size_t at = 8;
    while (at + 8 <= stream.size()) {
        const std::uint32_t length =
            (stream[at] << 24) | (stream[at + 1] << 16) | (stream[at + 2] << 8) | stream[at + 3];
        chunk_types.emplace_back(stream.begin() + at + 4, stream.begin() + at + 8);
        if (chunk_types.back() == "IHDR") {
            EXPECT_EQ(stream[at + 8 + 8], 8);   // bit depth
            EXPECT_EQ(stream[at + 8 + 9], 6);   // colour type
            EXPECT_EQ(stream[at + 8 + 12], 0);  // no interlacing
        }
        // Length, type and CRC take four bytes each around the data, so an IHDR with its 13 data
        // bytes moves the walk on by 25.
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

// Spread over the cores, the trials still keep each picture's smallest stream.
TEST(PngEncoder, EncodesSeveralPicturesAsOneAtATime) {
    std::vector<RgbaImage> pictures;
    for (std::uint32_t k = 0; k < 5; ++k) {
        // Sizes grow from 3x2 to 39x22, so a stream returned in the wrong place would not match.
        pictures.push_back(testing::random_picture(3 + 9 * k, 2 + 5 * k, k, k % 2));
    }
    const std::vector<Bytes> streams = encode_pngs(pictures);
    ASSERT_EQ(streams.size(), pictures.size());
    for (std::size_t k = 0; k < pictures.size(); ++k) {
        EXPECT_EQ(streams[k], encode_png(pictures[k])) << k;
    }
}

}  // namespace
}  // namespace veskaro
