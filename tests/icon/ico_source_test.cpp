// Icons as the picture: every kind of entry read pixel for pixel, the largest entry as the
// picture, the entries at the new icon's sizes kept; and how icons store their entries (the PNG
// and the classic layout, and entries with no visible pixel).
#include <gtest/gtest.h>

#include <array>

#include "icon/ico_writer.h"
#include "icon/icon_job.h"
#include "icon/image_preparation.h"
#include "icon/sources/picture_source.h"
#include "support/test_support.h"

namespace veskaro {
namespace {
namespace fs = std::filesystem;

void put_u16(Bytes& out, std::uint32_t value) {
    out.push_back(value & 0xff);
    out.push_back(value >> 8 & 0xff);
}

void put_u32(Bytes& out, std::uint32_t value) {
    put_u16(out, value & 0xffff);
    put_u16(out, value >> 16);
}

// A BMP entry of `bits` bits made here, with the picture it must read as.
struct BmpEntry {
    Bytes data;
    RgbaImage picture;
};

// Palette colours and indices, or colours, from the pixel's place; 1 in the mask where x + y is
// a multiple of 5. At 32 bits the alpha is the picture's own, and the mask is ignored unless
// `zero_alpha` makes the alpha 0 everywhere, as Windows does.
BmpEntry bmp_entry(std::uint32_t bits, std::uint32_t width, std::uint32_t height,
                   bool zero_alpha = false) {
    const std::uint32_t colours = bits <= 8 ? 1u << bits : 0;
    BmpEntry entry{{}, {width, height, Bytes(std::size_t{width} * height * 4)}};
    Bytes& out = entry.data;
    put_u32(out, 40);
    put_u32(out, width);
    put_u32(out, height * 2);
    put_u16(out, 1);
    put_u16(out, bits);
    for (int k = 0; k < 6; ++k) put_u32(out, 0);
    const auto palette_colour = [](std::uint32_t index) {
        return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(index * 37 + 5),
                                           static_cast<std::uint8_t>(255 - index * 11),
                                           static_cast<std::uint8_t>(index * 91)};
    };
    for (std::uint32_t index = 0; index < colours; ++index) {
        const auto rgb = palette_colour(index);
        out.insert(out.end(), {rgb[2], rgb[1], rgb[0], 0});
    }
    const std::size_t row_bytes = (std::size_t{width} * bits + 31) / 32 * 4;
    const std::size_t mask_row_bytes = (std::size_t{width} + 31) / 32 * 4;
    Bytes rows(row_bytes * height), mask(mask_row_bytes * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint32_t stored = height - 1 - y;
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* rgba = entry.picture.pixels.data() + (std::size_t{y} * width + x) * 4;
            std::uint8_t* row = rows.data() + stored * row_bytes;
            const bool masked = (x + y) % 5 == 0;
            if (masked) mask[stored * mask_row_bytes + x / 8] |= 0x80 >> (x % 8);
            std::array<std::uint8_t, 3> rgb{static_cast<std::uint8_t>(x * 17),
                                            static_cast<std::uint8_t>(y * 29),
                                            static_cast<std::uint8_t>(x ^ y)};
            std::uint8_t alpha = masked ? 0 : 255;
            if (bits <= 8) {
                const std::uint32_t index = (x * 3 + y * 5) % colours;
                rgb = palette_colour(index);
                const std::uint32_t per_byte = 8 / bits;
                row[x / per_byte] |= index << (8 - bits * (x % per_byte + 1));
            } else {
                std::uint8_t* bgr = row + x * (bits / 8);
                bgr[0] = rgb[2];
                bgr[1] = rgb[1];
                bgr[2] = rgb[0];
                if (bits == 32) {
                    if (!zero_alpha) alpha = static_cast<std::uint8_t>(x * y * 13 + 1);
                    bgr[3] = zero_alpha ? 0 : alpha;
                }
            }
            rgba[0] = rgb[0];
            rgba[1] = rgb[1];
            rgba[2] = rgb[2];
            rgba[3] = alpha;
        }
    }
    out.insert(out.end(), rows.begin(), rows.end());
    out.insert(out.end(), mask.begin(), mask.end());
    return entry;
}

struct DepthCase {
    std::uint32_t bits;
    bool zero_alpha;
    friend void PrintTo(const DepthCase& c, std::ostream* os) {
        *os << c.bits << " bits" << (c.zero_alpha ? ", alpha 0 everywhere" : "");
    }
};

class BmpEntries : public ::testing::TestWithParam<DepthCase> {};

// Widths that leave rows and the mask padded to four bytes; the directory's size is a lie the
// entry's own header overrules.
TEST_P(BmpEntries, ReadPixelForPixelWithTheirMask) {
    const BmpEntry entry = bmp_entry(GetParam().bits, 13, 7, GetParam().zero_alpha);
    const std::array<IconSize, 1> directory{{{99, 99}}};
    const Bytes icon = build_ico(directory, std::array{entry.data});
    const RgbaImage picture = decode_picture(icon, "旧.ico");
    EXPECT_EQ(picture.width, 13u);
    EXPECT_EQ(picture.height, 7u);
    EXPECT_EQ(picture.pixels, entry.picture.pixels);
    const std::array<IconSize, 2> sizes{{{16, 16}, {13, 7}}};
    const std::vector<RgbaImage> entries = icon_entries_at(icon, "旧.ico", sizes);
    EXPECT_EQ(entries[0].width, 0u);
    EXPECT_EQ(entries[1].pixels, entry.picture.pixels);
}

INSTANTIATE_TEST_SUITE_P(EveryDepth, BmpEntries,
                         ::testing::Values(DepthCase{1, false}, DepthCase{4, false},
                                           DepthCase{8, false}, DepthCase{24, false},
                                           DepthCase{32, false}, DepthCase{32, true}));

RgbaImage pixels_of(const Bytes& png) { return decode_picture(png, "png"); }

// An icon as icon makers leave them: sizes in no order, 256 (0 in the directory) as PNG, and two
// entries at 32 pixels, of which the one with more colours is the one read.
struct OldIcon {
    Bytes file;
    BmpEntry small_4_bit = bmp_entry(4, 16, 16);
    BmpEntry small_32_bit = bmp_entry(32, 32, 32);
    RgbaImage large = testing::random_picture(256, 256, 9, 4);
    OldIcon() {
        const BmpEntry fewer_colours = bmp_entry(8, 32, 32);
        const std::array<IconSize, 4> sizes{{{32, 32}, {256, 256}, {16, 16}, {32, 32}}};
        const std::array<Bytes, 4> entries{fewer_colours.data, testing::write_rgba_png(large),
                                           small_4_bit.data, small_32_bit.data};
        file = build_ico(sizes, entries);
    }
};

TEST(IconSource, ItsLargestEntryIsThePictureAndTheMostColoursWinAtOneSize) {
    const OldIcon old;
    EXPECT_EQ(old.file[6 + 16], 0);  // 256 as the directory writes it
    const RgbaImage picture = decode_picture(old.file, "旧.ico");
    EXPECT_EQ(picture.width, 256u);
    EXPECT_EQ(picture.pixels, old.large.pixels);
    const std::array<IconSize, 3> sizes{{{32, 32}, {48, 48}, {16, 16}}};
    const std::vector<RgbaImage> entries = icon_entries_at(old.file, "旧.ico", sizes);
    EXPECT_EQ(entries[0].pixels, old.small_32_bit.picture.pixels);
    EXPECT_EQ(entries[1].width, 0u);
    EXPECT_EQ(entries[2].pixels, old.small_4_bit.picture.pixels);
}

class IconJobs : public ::testing::Test {
  protected:
    testing::TemporaryFolder folder;
    IconReport run(const Bytes& picture, EncodeOptions options,
                   std::vector<IconSize> sizes = {ICON_SIZES.begin(), ICON_SIZES.end()}) {
        testing::write_file(folder.path() / "旧.ico", picture);
        return run_icon_job(
            {folder.path() / "旧.ico", folder.path() / "新.ico", std::move(sizes), options});
    }
    Bytes output() { return testing::read_file(folder.path() / "新.ico"); }
};

// The entries at the new icon's sizes are kept as they are; the others are resampled from the
// largest, exactly as from that picture alone; unless every size is to be remade.
TEST_F(IconJobs, KeepTheOldIconsEntriesAtItsSizesAndResampleTheRest) {
    const OldIcon old;
    const Bytes large_png = testing::write_rgba_png(old.large);
    const std::vector<Bytes> resampled =
        encode_icon_images({large_png, "large.png"}, ICON_SIZES, {}, {});

    const IconReport kept = run(old.file, {});
    EXPECT_EQ(kept.kept_sizes, (std::vector<IconSize>{{16, 16}, {32, 32}}));
    EXPECT_EQ(pixels_of(kept.icon_data_pieces[0]).pixels, old.small_4_bit.picture.pixels);
    EXPECT_EQ(pixels_of(kept.icon_data_pieces[1]).pixels, old.small_32_bit.picture.pixels);
    for (std::size_t k = 2; k < ICON_SIZES.size(); ++k) {
        EXPECT_EQ(kept.icon_data_pieces[k], resampled[k]) << ICON_SIZES[k].width;
    }
    EXPECT_EQ(output(), build_ico(ICON_SIZES, kept.icon_data_pieces));

    EncodeOptions all;
    all.resample_all = true;
    const IconReport remade = run(old.file, all);
    EXPECT_TRUE(remade.kept_sizes.empty());
    EXPECT_EQ(remade.icon_data_pieces, resampled);

    // Every size an entry: the picture is not resampled at all.
    const IconReport only_kept = run(old.file, {}, {{16, 16}, {256, 256}});
    EXPECT_EQ(only_kept.kept_sizes, (std::vector<IconSize>{{16, 16}, {256, 256}}));
    EXPECT_EQ(pixels_of(only_kept.icon_data_pieces[1]).pixels, old.large.pixels);
}

// An old icon is remade in its place only when the job allows it; no other picture ever is.
TEST_F(IconJobs, ReplaceTheOldIconOnlyWhenAllowed) {
    const OldIcon old;
    const fs::path icon = folder.path() / "旧.ico", png = folder.path() / "logo.png";
    testing::write_file(icon, old.file);
    testing::write_file(png, testing::write_rgba_png(old.large));
    IconJob job{icon, icon};
    EXPECT_THROW(run_icon_job(job), IconError);
    EXPECT_EQ(testing::read_file(icon), old.file);
    job.may_replace_source_icon = true;
    const IconReport report = run_icon_job(job);
    EXPECT_EQ(testing::read_file(icon), build_ico(ICON_SIZES, report.icon_data_pieces));
    EXPECT_THROW(
        run_icon_job({png, png, {ICON_SIZES.begin(), ICON_SIZES.end()}, {}, {}, false, true}),
        IconError);
    EXPECT_EQ(testing::read_file(png), testing::write_rgba_png(old.large));
}

// The header and mask of a BMP entry as the classic layout stores it.
void expect_bmp_entry(const Bytes& icon, std::size_t k, const RgbaImage& picture) {
    const std::size_t at = testing::read_u32(icon, 6 + 16 * k + 12);
    const Bytes entry(icon.begin() + at,
                      icon.begin() + at + testing::read_u32(icon, 6 + 16 * k + 8));
    ASSERT_EQ(testing::read_u32(entry, 0), 40u);
    EXPECT_EQ(testing::read_u32(entry, 4), picture.width);
    EXPECT_EQ(testing::read_u32(entry, 8), picture.height * 2);
    EXPECT_EQ(testing::read_u16(entry, 14), 32u);
    const std::size_t mask_row = (picture.width + 31) / 32 * 4;
    ASSERT_EQ(entry.size(), 40 + picture.pixels.size() + mask_row * picture.height);
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            const std::uint8_t* rgba = picture.pixels.data() + (y * picture.width + x) * 4;
            // Bottom-up rows of BGRA, a pixel that cannot be seen black.
            const std::size_t stored = picture.height - 1 - y;
            const std::uint8_t* bgra = entry.data() + 40 + (stored * picture.width + x) * 4;
            const bool clear = rgba[3] == 0;
            ASSERT_EQ(bgra[0], clear ? 0 : rgba[2]);
            ASSERT_EQ(bgra[1], clear ? 0 : rgba[1]);
            ASSERT_EQ(bgra[2], clear ? 0 : rgba[0]);
            ASSERT_EQ(bgra[3], rgba[3]);
            const std::uint8_t mask = entry[40 + picture.pixels.size() + stored * mask_row + x / 8];
            ASSERT_EQ(mask >> (7 - x % 8) & 1, clear ? 1 : 0) << x << "," << y;
        }
    }
}

bool is_png_entry(const Bytes& icon, std::size_t k) {
    const std::size_t at = testing::read_u32(icon, 6 + 16 * k + 12);
    return testing::begins_with_png_signature(std::span(icon).subspan(at));
}

TEST_F(IconJobs, TheClassicLayoutStoresTheSizesBelow256AsBitmaps) {
    const RgbaImage picture = testing::random_picture(300, 300, 3, 3);
    const std::vector<IconSize> sizes{{16, 16}, {255, 255}, {256, 256}};
    EncodeOptions classic;
    classic.layout = IconLayout::classic;
    const IconReport report = run(testing::write_rgba_png(picture), classic, sizes);
    const Bytes icon = output();
    expect_bmp_entry(icon, 0, pixels_of(report.icon_data_pieces[0]));
    expect_bmp_entry(icon, 1, pixels_of(report.icon_data_pieces[1]));
    EXPECT_TRUE(is_png_entry(icon, 2));
    // Read back through the reader of old icons, every entry shows the pixels of its PNG stream.
    const std::vector<RgbaImage> back = icon_entries_at(icon, "新.ico", sizes);
    EXPECT_EQ(back[2].pixels, pixels_of(report.icon_data_pieces[2]).pixels);
}

// Windows takes a picture whose alpha is 0 everywhere as one without alpha; such an entry is a
// BMP whose mask, all ones, keeps it transparent, in either layout. Other entries of the PNG
// layout stay PNG streams.
TEST_F(IconJobs, AnEntryWithNoVisiblePixelIsABitmapWithAFullMask) {
    RgbaImage picture = testing::random_picture(64, 64, 5, 3);
    for (std::size_t k = 3; k < picture.pixels.size(); k += 4) picture.pixels[k] = 0;
    for (const IconLayout layout : {IconLayout::png, IconLayout::classic}) {
        EncodeOptions options;
        options.layout = layout;
        const std::vector<IconSize> sizes{{16, 16}, {256, 256}};
        const IconReport report = run(testing::write_rgba_png(picture), options, sizes);
        const Bytes icon = output();
        for (std::size_t k = 0; k < sizes.size(); ++k) {
            expect_bmp_entry(icon, k, pixels_of(report.icon_data_pieces[k]));
        }
    }
    // A visible pixel in a corner is enough for a PNG stream.
    picture.pixels[3] = 255;
    const IconReport report = run(testing::write_rgba_png(picture), {}, {{64, 64}});
    EXPECT_EQ(output(), build_ico(std::array{IconSize{64, 64}}, report.icon_data_pieces));
}

}  // namespace
}  // namespace veskaro
