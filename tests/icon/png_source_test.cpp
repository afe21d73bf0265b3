// Reading every PNG layout.
#include <gtest/gtest.h>

#include <cmath>

#include "icon/sources/picture_source.h"
#include "support/test_support.h"

namespace veskaro {
namespace {

using testing::PngLayout;

struct LayoutCase {
    std::string name;
    friend void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }
    PngLayout layout;
    bool colour_key = false;  // tRNS: one grey or RGB value marks transparent pixels
};

// Packs samples of `bits` bits each into bytes, most significant first, row by row.
class RowPacker {
  public:
    RowPacker(int bits) : bits_(bits) {}
    void add(std::uint32_t sample) {
        if (bits_ == 16) {
            raw.push_back(sample >> 8);
            raw.push_back(sample & 0xff);
            return;
        }
        // A new byte is opened only when the last one is full or a row has just ended. The depths
        // 1, 2, 4 and 8 all divide 8, so a sample never straddles two bytes.
        if (used_ == 0) raw.push_back(0);
        // With 2-bit samples and 2 bits already used, the shift is 8 - 2 - 2 = 4, which puts the
        // sample in the second-highest pair of bits.
        raw.back() |= sample << (8 - used_ - bits_);
        used_ = (used_ + bits_) % 8;
    }
    // PNG rows start on a byte boundary. Thirteen 1-bit samples therefore fill two bytes, the low
    // three bits of the second stay zero, and the next sample opens a fresh byte.
    void end_row() { used_ = 0; }
    std::vector<std::uint8_t> raw;

  private:
    int bits_;
    int used_ = 0;
};

// Scales a sample to 0..255. Below 16 bits the largest sample (1, 3, 15 or 255) divides 255, so
// the integer division is exact: 7 at 4 bits gives 7 * 255 / 15 = 119. At 16 bits the result is
// rounded to nearest, so 128 becomes 0 and 129 becomes 1.
std::uint8_t to_8_bits(std::uint32_t sample, int bits) {
    if (bits == 16) return static_cast<std::uint8_t>(std::lround(sample * 255.0 / 65535.0));
    return static_cast<std::uint8_t>(sample * 255 / ((1u << bits) - 1));
}

class EveryPngLayout : public ::testing::TestWithParam<LayoutCase> {};

// Random samples in the file's own layout, and the RGBA that each must decode to.
TEST_P(EveryPngLayout, DecodesToStraightRgba8) {
    const LayoutCase& param = GetParam();
    const PngLayout layout = param.layout;
    const int bits = layout.bit_depth;
    const std::uint32_t max_sample = bits == 16 ? 65535 : (1u << bits) - 1;
    const std::uint32_t width = 13, height = 7;
    // The seed depends on depth and colour type alone, so a layout gets the same generator whether
    // or not it is interlaced.
    std::mt19937 generator(bits * 10 + layout.color_type);
    std::uniform_int_distribution<std::uint32_t> sample(0, max_sample);

    std::vector<std::uint8_t> palette, transparency;
    // Gives 2, 4 and 16 entries at depths 1, 2 and 4, but 200 at depth 8, so that the palette
    // there is shorter than the index range. The indices below are drawn modulo this size and stay
    // inside it.
    const std::uint32_t palette_size = std::min(max_sample + 1, 200u);
    if (layout.color_type == 3) {
        for (std::uint32_t k = 0; k < 3 * palette_size; ++k) palette.push_back(generator() & 0xff);
        // Alpha is given for just over half the palette, 101 of 200 entries for example. The
        // entries after that have none and must decode as opaque.
        for (std::uint32_t k = 0; k < palette_size / 2 + 1; ++k) {
            transparency.push_back(generator() & 0xff);
        }
    }
    const std::uint32_t key[3] = {sample(generator), sample(generator), sample(generator)};
    if (param.colour_key) {
        const int samples = layout.color_type == 0 ? 1 : 3;
        for (int c = 0; c < samples; ++c) {
            // tRNS holds each key sample as two bytes, high byte first, whatever the bit depth, so
            // an 8-bit key has a zero high byte.
            transparency.push_back(key[c] >> 8);
            transparency.push_back(key[c] & 0xff);
        }
    }

    RowPacker packer(bits);
    Bytes expected;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // About a third of the pixels take the key on purpose. At 16 bits a random sample
            // would hardly ever hit it, and the transparent case would go untested.
            const bool use_key = param.colour_key && (x + y) % 3 == 0;
            std::uint8_t rgba[4] = {0, 0, 0, 255};
            switch (layout.color_type) {
                case 0: {
                    const std::uint32_t grey = use_key ? key[0] : sample(generator);
                    packer.add(grey);
                    rgba[0] = rgba[1] = rgba[2] = to_8_bits(grey, bits);
                    // The comparison is made at full depth and also covers random samples that
                    // happen to equal the key, which is common at 4 bits. Two 16-bit greys that
                    // share the same 8-bit value are still told apart: only the exact key turns
                    // transparent.
                    if (param.colour_key && grey == key[0]) rgba[3] = 0;
                    break;
                }
                case 2: {
                    // Stays true only while all three channels equal the key; a pixel that matches
                    // in one or two channels remains opaque.
                    bool keyed = param.colour_key;
                    for (int c = 0; c < 3; ++c) {
                        const std::uint32_t v = use_key ? key[c] : sample(generator);
                        packer.add(v);
                        rgba[c] = to_8_bits(v, bits);
                        keyed = keyed && v == key[c];
                    }
                    if (keyed) rgba[3] = 0;
                    break;
                }
                case 3: {
                    const std::uint32_t index = generator() % palette_size;
                    packer.add(index);
                    for (int c = 0; c < 3; ++c) rgba[c] = palette[3 * index + c];
                    if (index < transparency.size()) rgba[3] = transparency[index];
                    break;
                }
                default: {
                    const int channels = layout.color_type == 4 ? 2 : 4;
                    std::uint32_t v[4];
                    for (int c = 0; c < channels; ++c) {
                        v[c] = sample(generator);
                        packer.add(v[c]);
                    }
                    if (channels == 2) {
                        rgba[0] = rgba[1] = rgba[2] = to_8_bits(v[0], bits);
                        rgba[3] = to_8_bits(v[1], bits);
                    } else {
                        for (int c = 0; c < 4; ++c) rgba[c] = to_8_bits(v[c], bits);
                    }
                }
            }
            expected.insert(expected.end(), rgba, rgba + 4);
        }
        packer.end_row();
    }

    // The packed rows run top to bottom for the interlaced layouts too, so the expected pixels are
    // built the same way with or without Adam7.
    const Bytes file = testing::write_png(width, height, layout, packer.raw, palette, transparency);
    const RgbaImage decoded = decode_picture(file, "fixture.png");
    EXPECT_EQ(decoded.width, width);
    EXPECT_EQ(decoded.height, height);
    EXPECT_EQ(decoded.pixels, expected);
}

// The inner braces give colour type, bit depth and, where present, interlacing; a true after them
// turns on the colour key.
INSTANTIATE_TEST_SUITE_P(
    Layouts, EveryPngLayout,
    ::testing::Values(
        LayoutCase{"Grey1", {0, 1}}, LayoutCase{"Grey2", {0, 2}}, LayoutCase{"Grey4", {0, 4}},
        LayoutCase{"Grey8", {0, 8}}, LayoutCase{"Grey16", {0, 16}},
        LayoutCase{"Grey8Key", {0, 8}, true}, LayoutCase{"Grey16Key", {0, 16}, true},
        LayoutCase{"Rgb8", {2, 8}}, LayoutCase{"Rgb16", {2, 16}},
        LayoutCase{"Rgb8Key", {2, 8}, true}, LayoutCase{"Rgb16Key", {2, 16}, true},
        LayoutCase{"Palette1", {3, 1}}, LayoutCase{"Palette2", {3, 2}},
        LayoutCase{"Palette4", {3, 4}}, LayoutCase{"Palette8", {3, 8}},
        LayoutCase{"GreyAlpha8", {4, 8}}, LayoutCase{"GreyAlpha16", {4, 16}},
        LayoutCase{"Rgba8", {6, 8}}, LayoutCase{"Rgba16", {6, 16}},
        LayoutCase{"Rgba8Adam7", {6, 8, true}}, LayoutCase{"Grey16Adam7", {0, 16, true}},
        LayoutCase{"Palette8Adam7", {3, 8, true}}, LayoutCase{"Grey1Adam7", {0, 1, true}},
        LayoutCase{"Grey4KeyAdam7", {0, 4, true}, true}, LayoutCase{"Palette2Adam7", {3, 2, true}},
        LayoutCase{"Rgb8KeyAdam7", {2, 8, true}, true},
        LayoutCase{"Rgb16KeyAdam7", {2, 16, true}, true},
        LayoutCase{"GreyAlpha16Adam7", {4, 16, true}}, LayoutCase{"Rgba16Adam7", {6, 16, true}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace veskaro

namespace veskaro {
namespace {

// Indices beyond the palette are drawn black, interlaced or not, as libspng draws them.
TEST(PngSource, DrawsIndicesBeyondThePaletteBlackWithOrWithoutInterlacing) {
    const std::vector<std::uint8_t> palette = {255, 0, 0, 0, 255, 0};
    // With two palette entries, 2, 3, 7 and 255 all lie outside. The 8x8 picture gives each of the
    // seven Adam7 passes at least one pixel.
    const std::vector<std::uint8_t> indices = {0, 1, 2, 3, 0, 1, 7, 255};
    std::vector<std::uint8_t> rows;
    for (int y = 0; y < 8; ++y) rows.insert(rows.end(), indices.begin(), indices.end());
    const RgbaImage plain = decode_picture(testing::write_png(8, 8, {3, 8}, rows, palette), "a");
    const RgbaImage interlaced =
        decode_picture(testing::write_png(8, 8, {3, 8, true}, rows, palette), "b");
    EXPECT_EQ(interlaced.pixels, plain.pixels);
    // Bytes 8 to 11 are the third pixel of the first row, whose index 2 is the first one past the
    // palette.
    EXPECT_EQ(Bytes(plain.pixels.begin() + 8, plain.pixels.begin() + 12), (Bytes{0, 0, 0, 255}));
}

// Text chunks by the thousand, as some exports write them, do not keep a picture from being read.
TEST(PngSource, ReadsAPictureWithThousandsOfTextChunks) {
    const RgbaImage picture = testing::random_picture(9, 7, 2);
    Bytes file = testing::write_rgba_png(picture);
    for (int k = 0; k < 1500; ++k) {
        // A tEXt chunk holds a keyword, a zero byte and the text. The zero is added as a
        // one-character string, because appending the literal "\0" would add nothing.
        const std::string text = "Comment" + std::string(1, '\0') + std::to_string(k);
        file = testing::with_png_chunk(file, "tEXt", Bytes(text.begin(), text.end()));
    }
    EXPECT_EQ(decode_picture(file, "texts.png").pixels, picture.pixels);
}

}  // namespace
}  // namespace veskaro
