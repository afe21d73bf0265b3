#include "icon/image_preparation.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <tuple>

#include "icon/naming.h"
#include "icon/resampler.h"
#include "icon/size_sets.h"
#include "icon/sources/formats.h"
#include "icon/sources/picture_source.h"
#include "support/test_support.h"

namespace veskaro {
namespace {
namespace fs = std::filesystem;
using testing::TemporaryFolder;

// A name with Chinese characters and blanks, and an extension that is not the format's: the
// content decides.
TEST(EncodeIconImages, MakesOneStreamPerSizeFromTheWholePicture) {
    TemporaryFolder folder;
    const RgbaImage picture = testing::random_picture(200, 100, 5, 10);
    const fs::path path = folder / "我的 图标.jpg";
    testing::write_file(path, testing::write_rgba_png(picture));

    int notifications = 0;
    const std::vector<Bytes> icon_data_pieces =
        encode_icon_images(path, ICON_SIZES, [&] { ++notifications; });
    EXPECT_EQ(notifications, 1);
    ASSERT_EQ(icon_data_pieces.size(), ICON_SIZES.size());

    const std::vector<RgbaImage> expected = resample_lanczos(picture, ICON_SIZES);
    for (std::size_t k = 0; k < icon_data_pieces.size(); ++k) {
        const RgbaImage image = decode_picture(icon_data_pieces[k], "PNG stream");
        EXPECT_EQ(image.width, ICON_SIZES[k].width);
        EXPECT_EQ(image.height, ICON_SIZES[k].height);
        EXPECT_EQ(image.pixels, expected[k].pixels);
    }
}

// The stages of a streaming job overlap: decoding is reported as soon as the first rows reach the
// resampler, not once the last has, so a picture whose data ends half-way has been reported
// decoded before it fails.
TEST(EncodeIconImages, TellsOfDecodingWhenTheFirstRowsReachTheResampler) {
    // Rows stream from a PNG whose image data comes in many chunks, as encoders write them.
    const Bytes tall = testing::with_image_data_split(
        testing::write_rgba_png(testing::random_picture(64, 2000, 3)), 8192);
    const Bytes cut_half_way(tall.begin(),
                             tall.begin() + static_cast<std::ptrdiff_t>(tall.size() / 2));
    bool notified = false;
    EXPECT_THROW(
        encode_icon_images({cut_half_way, "tall.png"}, ICON_SIZES, [&] { notified = true; }),
        IconError);
    EXPECT_TRUE(notified);
}

// The whole job gives the same icon bytes through the fastest inner loops this processor has
// and through the portable ones, so an icon does not depend on the machine that made it.
TEST(EncodeIconImages, TheSameBytesFromEveryBuildOfTheInnerLoops) {
    if (!fastest_kernels_differ_from_portable()) {
        GTEST_SKIP() << "this build or processor has only the portable inner loops";
    }
    // One picture enlarged to the larger sizes and one reduced to every size, with transparent
    // edges: the resampler's own test covers the inner loops at every ratio.
    for (const auto& [width, height, seed] :
         {std::tuple{40u, 30u, 0u}, std::tuple{617u, 395u, 3u}}) {
        const Bytes file =
            testing::write_rgba_png(testing::random_picture(width, height, seed, seed % 4));
        EncodeOptions portable;
        portable.kernels = ResamplerKernels::portable;
        EXPECT_EQ(encode_icon_images({file, "picture"}, ICON_SIZES),
                  encode_icon_images({file, "picture"}, ICON_SIZES, {}, portable))
            << width << "x" << height;
    }
}

// A valid 2×2 RGBA file whose header claims another width and height, its CRC made right again,
// with `padding` more bytes of image data in a chunk of their own before its own.
Bytes with_claimed_size(std::uint32_t width, std::uint32_t height, bool interlaced_16_bit = false,
                        std::size_t padding = 0) {
    const std::uint8_t depth = interlaced_16_bit ? 16 : 8;
    Bytes file = testing::write_png(2, 2, {6, depth, interlaced_16_bit}, Bytes(depth * 2, 0x80));
    const auto put_u32_be = [&](std::size_t at, std::uint32_t value) {
        for (int k = 0; k < 4; ++k) file[at + k] = (value >> (24 - 8 * k)) & 0xff;
    };
    put_u32_be(16, width);
    put_u32_be(20, height);
    put_u32_be(29, crc32(0, file.data() + 12, 17));
    if (padding > 0) {
        Bytes chunk = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
        for (int k = 0; k < 4; ++k) chunk[k] = (padding >> (24 - 8 * k)) & 0xff;
        chunk.resize(12 + padding);
        const std::uint32_t crc = crc32(0, chunk.data() + 4, static_cast<uInt>(4 + padding));
        for (int k = 0; k < 4; ++k) chunk[8 + padding + k] = (crc >> (24 - 8 * k)) & 0xff;
        file.insert(file.begin() + 33, chunk.begin(), chunk.end());
    }
    return file;
}

struct FailureCase {
    std::string name;
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
    std::string format;  // whose reader the case needs, "" for none
    std::string expected_cause;
    IconError::Kind kind;
    std::function<void(const fs::path&)> make;  // creates the source at the path, or not
};

using Kind = IconError::Kind;

class SourceFailures : public ::testing::TestWithParam<FailureCase> {};

bool is_read(const std::string& format) {
    for (const PictureFormat& readable : readable_picture_formats()) {
        if (readable.name == format) return true;
    }
    return format.empty();
}

TEST_P(SourceFailures, EndWithAMessageNamingTheFileAndTheCause) {
    if (!is_read(GetParam().format)) GTEST_SKIP() << GetParam().format << " is not read here";
    TemporaryFolder folder;
    const fs::path path = folder / "源图.png";
    GetParam().make(path);
    bool notified = false;
    try {
        encode_icon_images(
            path, ICON_SIZES, [&] { notified = true; }, testing::with_svg_helper());
        FAIL() << "no failure";
    } catch (const IconError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("源图.png"), std::string::npos) << message;
        EXPECT_NE(message.find(GetParam().expected_cause), std::string::npos) << message;
        EXPECT_EQ(error.kind(), GetParam().kind) << message;
    }
    EXPECT_FALSE(notified);
}

const Bytes valid_png = testing::write_rgba_png(testing::random_picture(40, 30, 9));

std::function<void(const fs::path&)> writes(std::function<Bytes()> make) {
    return [make](const fs::path& path) { testing::write_file(path, make()); };
}

[[maybe_unused]] Bytes cut(const Bytes& file, double kept) {
    return Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() * kept));
}

Bytes put_u16_be(Bytes file, std::size_t at, std::uint32_t value) {
    file[at] = static_cast<std::uint8_t>(value >> 8);
    file[at + 1] = static_cast<std::uint8_t>(value);
    return file;
}

[[maybe_unused]] Bytes small_jpeg() {
    const RgbaImage picture = testing::random_picture(32, 24, 2);
    Bytes rgb;
    for (std::size_t i = 0; i < picture.pixels.size(); i += 4) {
        rgb.insert(rgb.end(), picture.pixels.begin() + i, picture.pixels.begin() + i + 3);
    }
    return testing::write_jpeg(32, 24, 3, rgb);
}

// A JPEG whose frame header claims another size; the scan data stays as small as it was.
[[maybe_unused]] Bytes jpeg_claiming(std::uint32_t width, std::uint32_t height) {
    Bytes file = small_jpeg();
    for (std::size_t at = 2; at + 9 < file.size(); ++at) {
        if (file[at] == 0xff && file[at + 1] == 0xc0) {
            return put_u16_be(put_u16_be(file, at + 5, height), at + 7, width);
        }
    }
    throw std::logic_error("no baseline frame header");
}

// A lossless WebP whose header claims 16383 × 16383 pixels, the most the format allows.
[[maybe_unused]] Bytes largest_webp() {
    Bytes file = testing::write_webp(testing::random_picture(8, 8, 3));
    const std::uint32_t size_bits = 16382u | 16382u << 14 | 1u << 28;  // width-1, height-1, alpha
    for (int k = 0; k < 4; ++k) file[21 + k] = static_cast<std::uint8_t>(size_bits >> (8 * k));
    return file;
}

[[maybe_unused]] Bytes small_gif(std::uint32_t screen_width, std::uint32_t screen_height) {
    return testing::write_gif(screen_width, screen_height, {0, 0, 0, 255, 255, 255},
                              {{0, 0, 8, 8, std::vector<std::uint8_t>(64, 1), -1, false}});
}

[[maybe_unused]] Bytes svg_text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// PNG's signature, then Apple's CgBI chunk where IHDR belongs.
Bytes apple_cgbi_png() {
    Bytes file = valid_png;
    const Bytes cgbi = {0, 0, 0, 4, 'C', 'g', 'B', 'I', 0x50, 0, 0x20, 6, 0x2e, 0xf8, 0x8b, 0x4a};
    file.insert(file.begin() + 8, cgbi.begin(), cgbi.end());
    return file;
}

std::vector<FailureCase> failure_cases() {
    std::vector<FailureCase> cases = {
        FailureCase{"Missing", "", "不存在", Kind::source_missing, [](const fs::path&) {}},
        FailureCase{"Folder", "", "文件夹", Kind::source_unreadable,
                    [](const fs::path& p) { fs::create_directory(p); }},
        FailureCase{"Empty", "", "空", Kind::source_damaged, writes([] { return Bytes{}; })},
        FailureCase{"Text", "", "无法识别的文件格式", Kind::source_not_supported,
                    writes([] { return Bytes(100, 'a'); })},
        FailureCase{"ForeignFormat", "", "这是BMP文件", Kind::source_not_supported, writes([] {
                        Bytes bmp(60, 0);
                        bmp[0] = 'B', bmp[1] = 'M', bmp[14] = 40;
                        return bmp;
                    })},
        FailureCase{"PngTruncated", "PNG", "PNG数据已损坏或不完整", Kind::source_damaged,
                    writes([] { return Bytes(valid_png.begin(), valid_png.end() - 40); })},
        FailureCase{"PngDamagedCrc", "PNG", "PNG数据已损坏或不完整", Kind::source_damaged,
                    writes([] {
                        Bytes damaged = valid_png;
                        damaged[40] ^= 0x10;
                        return damaged;
                    })},
        FailureCase{"PngBomb", "PNG", "100000×100000", Kind::source_too_large,
                    writes([] { return with_claimed_size(100000, 100000); })},
        FailureCase{"PngZeroWidth", "PNG", "PNG数据已损坏或不完整", Kind::source_damaged,
                    writes([] { return with_claimed_size(0, 2); })},
        FailureCase{"PngAppleCgbi", "PNG", "CgBI", Kind::source_not_supported,
                    writes(apple_cgbi_png)},
        // Held in its packed form, 12000² RGBA at 16 bits would take 1.07 GiB; the image data
        // is enough to pass the inflate rule.
        FailureCase{"PngInterlacedBeyondTheMemoryBound", "PNG", "图片太大（12000×12000 像素）",
                    Kind::source_too_large,
                    writes([] { return with_claimed_size(12000, 12000, true, 1200000); })}};
#if VESKARO_HAVE_JPEG
    cases.push_back(FailureCase{"JpegTruncated", "JPEG", "JPEG数据已损坏或不完整",
                                Kind::source_damaged,
                                writes([] { return cut(small_jpeg(), 0.7); })});
    cases.push_back(FailureCase{"JpegBomb", "JPEG", "60000×50000", Kind::source_damaged,
                                writes([] { return jpeg_claiming(60000, 50000); })});
#endif
#if VESKARO_HAVE_WEBP
    cases.push_back(FailureCase{
        "WebpTruncated", "WebP", "WebP数据已损坏或不完整", Kind::source_damaged,
        writes([] { return cut(testing::write_webp(testing::random_picture(30, 20, 1)), 0.6); })});
    cases.push_back(FailureCase{"WebpBomb", "WebP", "16383×16383", Kind::source_too_large,
                                writes(largest_webp)});
#endif
#if VESKARO_HAVE_GIF
    cases.push_back(FailureCase{"GifTruncated", "GIF", "GIF数据已损坏或不完整",
                                Kind::source_damaged,
                                writes([] { return cut(small_gif(8, 8), 0.8); })});
    cases.push_back(FailureCase{"GifBomb", "GIF", "65535×65535", Kind::source_damaged,
                                writes([] { return small_gif(65535, 65535); })});
#endif
#if VESKARO_HAVE_SVG
    cases.push_back(FailureCase{
        "SvgBroken", "SVG", "SVG数据已损坏或不完整", Kind::source_damaged,
        writes([] { return svg_text("<svg xmlns='http://www.w3.org/2000/svg'><rect"); })});
    cases.push_back(
        FailureCase{"SvgzTooLarge", "SVG", "SVG文档太大", Kind::source_too_large, writes([] {
                        std::string text = "<svg xmlns='http://www.w3.org/2000/svg'>";
                        text.resize(33 << 20, ' ');
                        return testing::gzip(svg_text(text + "</svg>"));
                    })});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, SourceFailures, ::testing::ValuesIn(failure_cases()),
                         [](const auto& info) { return info.param.name; });

// Read before any row, a picture is refused in the very words of the job for everything its
// header (or, for SVG, its parsing) and the bounds decide; damage found only in its rows passes
// here, and is the job's to report.
TEST_P(SourceFailures, TheHeaderReadRefusesWhatTheJobRefusesBeforeAnyRow) {
    if (!is_read(GetParam().format)) GTEST_SKIP() << GetParam().format << " is not read here";
    const std::string& name = GetParam().name;
    if (name == "Missing" || name == "Folder") GTEST_SKIP() << "not a file's content";
    TemporaryFolder folder;
    const fs::path path = folder / "源图.png";
    GetParam().make(path);
    const Bytes data = testing::read_file(path);
    const PictureBytes picture{data, path_to_utf8(path), path};
    std::string job_message;
    try {
        encode_icon_images(picture, ICON_SIZES, {}, testing::with_svg_helper());
    } catch (const IconError& error) {
        job_message = error.what();
    }
    ASSERT_FALSE(job_message.empty());
    const bool in_rows =
        name.find("Truncated") != std::string::npos || name.find("DamagedCrc") != std::string::npos;
    try {
        read_picture_facts(picture, testing::with_svg_helper());
        EXPECT_TRUE(in_rows) << "passed the header read: " << job_message;
    } catch (const IconError& error) {
        EXPECT_EQ(error.what(), job_message);
    }
}

TEST(ReadPictureFacts, GivesTheFormatAndTheSizeAsOpened) {
    const PictureFacts png =
        read_picture_facts({testing::write_rgba_png(testing::random_picture(40, 30, 9)), "a"});
    EXPECT_EQ(png.format, "PNG");
    EXPECT_EQ(std::tie(png.width, png.height), std::make_tuple(40u, 30u));
#if VESKARO_HAVE_SVG
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='90.4' height='30'/>";
    const PictureFacts drawing =
        read_picture_facts({Bytes(svg.begin(), svg.end()), "b"}, testing::with_svg_helper());
    EXPECT_EQ(drawing.format, "SVG");
    EXPECT_EQ(std::tie(drawing.width, drawing.height), std::make_tuple(90u, 30u));
#endif
}

TEST(EncodeIconImages, PicturesInMemoryTakeTheSamePath) {
    const Bytes text(64, 'x');
    try {
        encode_icon_images({text, "剪贴板"}, ICON_SIZES);
        FAIL() << "no failure";
    } catch (const IconError& error) {
        EXPECT_NE(std::string(error.what()).find("“剪贴板”"), std::string::npos);
    }
    EXPECT_EQ(encode_icon_images({valid_png, "memory"}, ICON_SIZES).size(), ICON_SIZES.size());
}

// Pictures made side by side each keep fewer threads busy; the bytes are the same however many.
TEST(EncodeIconImages, TheSameBytesWhateverTheThreadCount) {
    const Bytes file = testing::write_rgba_png(testing::random_picture(301, 203, 9, 2));
    const SizeSet windows = *size_set_named("windows");
    const std::vector<Bytes> every_core = encode_icon_images({file, "picture"}, windows.sizes);
    for (const unsigned threads : {1u, 2u, 3u}) {
        EncodeOptions options;
        options.threads = threads;
        EXPECT_EQ(encode_icon_images({file, "picture"}, windows.sizes, {}, options), every_core)
            << threads << " threads";
    }
}

// --- A picture drawn for one size takes the place of the resampled one.

// A picture of exactly the size goes in pixel for pixel, as its source gives it: turned upright
// and converted to sRGB, with the colours under full transparency kept.
TEST(EncodeHandDrawn, TakesAPictureOfExactlyTheSizePixelForPixel) {
    const std::uint32_t side = 16;
    const RgbaImage noise = testing::random_picture(side, side, 8);
    Bytes rgb;  // the same noise without alpha
    for (std::size_t k = 0; k < noise.pixels.size(); k += 4) {
        rgb.insert(rgb.end(), noise.pixels.begin() + k, noise.pixels.begin() + k + 3);
    }
    std::vector<std::pair<std::string, Bytes>> files{
        {"RGBA PNG", testing::write_rgba_png(testing::random_picture(side, side, 7, 3))}};
#if VESKARO_HAVE_JPEG
    testing::JpegOptions turned;
    turned.exif = testing::exif_with_orientation(6);
    files.emplace_back("JPEG turned by EXIF", testing::write_jpeg(side, side, 3, rgb, turned));
#endif
#if VESKARO_HAVE_LCMS2
    files.emplace_back(
        "PNG with a colour profile",
        testing::write_png(side, side, {2, 8}, rgb, {}, {}, testing::swapped_red_green_profile()));
#endif
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        const HandDrawnImage drawn = encode_hand_drawn({file, name}, {side, side});
        EXPECT_EQ(drawn.note, "");
        EXPECT_EQ(decode_picture(drawn.png_stream, "PNG stream").pixels,
                  decode_picture(file, name).pixels);
    }
}

TEST(EncodeHandDrawn, ResamplesALargerPictureWithANoteAndRefusesASmallerOne) {
    const Bytes larger = testing::write_rgba_png(testing::random_picture(40, 33, 10, 2));
    const HandDrawnImage drawn = encode_hand_drawn({larger, "大 图.png"}, {32, 32});
    EXPECT_EQ(drawn.png_stream, encode_icon_images({larger, "大 图.png"}, {{{32, 32}}})[0]);
    EXPECT_EQ(drawn.note,
              "为 32×32 准备的图片“大 图.png”是 40×33 像素，比这个尺寸大，已缩放到 32×32 像素");

    for (const auto& [width, height] : {std::pair{31u, 40u}, std::pair{40u, 31u}}) {
        const Bytes smaller = testing::write_rgba_png(testing::random_picture(width, height, 11));
        try {
            encode_hand_drawn({smaller, "小.png"}, {32, 32});
            ADD_FAILURE() << "a smaller picture was taken";
        } catch (const IconError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "为 32×32 准备的图片“小.png”只有 " + std::to_string(width) + "×" +
                          std::to_string(height) +
                          " 像素，比这个尺寸小，不能使用；请给出正好 32×32 像素的图片");
        }
    }
}

#if VESKARO_HAVE_SVG
// A vector document is drawn at the size it is for, by the helper, as in a whole icon.
TEST(EncodeHandDrawn, DrawsAVectorDocumentAtItsSize) {
    const Bytes logo = svg_text(
        "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'>"
        "<circle cx='32' cy='32' r='30' fill='#29b'/></svg>");
    const EncodeOptions options = testing::with_svg_helper();
    const HandDrawnImage drawn = encode_hand_drawn({logo, "logo-16.svg"}, {16, 16}, options);
    EXPECT_EQ(drawn.note, "");
    EXPECT_EQ(drawn.png_stream,
              encode_icon_images({logo, "logo-16.svg"}, {{{16, 16}}}, {}, options)[0]);
}
#endif

}  // namespace
}  // namespace veskaro
