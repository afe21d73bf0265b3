#include "icon/image_preparation.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "icon/png_codec.h"
#include "icon/resampler.h"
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
    const std::vector<Bytes> pieces =
        encode_icon_images(path, ICON_SIZES, [&] { ++notifications; });
    EXPECT_EQ(notifications, 1);
    ASSERT_EQ(pieces.size(), ICON_SIZES.size());

    const std::vector<RgbaImage> expected = resample_lanczos(picture, ICON_SIZES);
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const RgbaImage image = decode_png(pieces[k], "piece");
        EXPECT_EQ(image.width, ICON_SIZES[k].width);
        EXPECT_EQ(image.height, ICON_SIZES[k].height);
        EXPECT_EQ(image.pixels, expected[k].pixels);
    }
}

// A valid 2×2 file whose header claims another width and height, its CRC made right again.
Bytes with_claimed_size(std::uint32_t width, std::uint32_t height) {
    Bytes file = testing::write_png(2, 2, {6, 8}, Bytes(4 * 2 * 2, 0x80));
    const auto put_u32_be = [&](std::size_t at, std::uint32_t value) {
        for (int k = 0; k < 4; ++k) file[at + k] = (value >> (24 - 8 * k)) & 0xff;
    };
    put_u32_be(16, width);
    put_u32_be(20, height);
    put_u32_be(29, crc32(0, file.data() + 12, 17));
    return file;
}

struct FailureCase {
    std::string name;
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
    std::string expected_cause;
    std::function<void(const fs::path&)> make;  // creates the source at the path, or not
};

class SourceFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SourceFailures, EndWithAMessageNamingTheFileAndTheCause) {
    TemporaryFolder folder;
    const fs::path path = folder / "源图.png";
    GetParam().make(path);
    bool notified = false;
    try {
        encode_icon_images(path, ICON_SIZES, [&] { notified = true; });
        FAIL() << "no failure";
    } catch (const IconError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("源图.png"), std::string::npos) << message;
        EXPECT_NE(message.find(GetParam().expected_cause), std::string::npos) << message;
    }
    EXPECT_FALSE(notified);
}

const Bytes valid_png = testing::write_rgba_png(testing::random_picture(40, 30, 9));

INSTANTIATE_TEST_SUITE_P(
    Cases, SourceFailures,
    ::testing::Values(
        FailureCase{"Missing", "不存在", [](const fs::path&) {}},
        FailureCase{"Folder", "文件夹", [](const fs::path& p) { fs::create_directory(p); }},
        FailureCase{"Empty", "空", [](const fs::path& p) { testing::write_file(p, {}); }},
        FailureCase{"Text", "无法识别的文件格式",
                    [](const fs::path& p) { testing::write_file(p, Bytes(100, 'a')); }},
        FailureCase{"Truncated", "损坏或不完整",
                    [](const fs::path& p) {
                        testing::write_file(p, Bytes(valid_png.begin(), valid_png.end() - 40));
                    }},
        FailureCase{"DamagedCrc", "损坏或不完整",
                    [](const fs::path& p) {
                        Bytes damaged = valid_png;
                        damaged[40] ^= 0x10;
                        testing::write_file(p, damaged);
                    }},
        FailureCase{
            "AbsurdDimensions", "100000×100000",
            [](const fs::path& p) { testing::write_file(p, with_claimed_size(100000, 100000)); }},
        FailureCase{"ZeroWidth", "损坏或不完整",
                    [](const fs::path& p) { testing::write_file(p, with_claimed_size(0, 2)); }}),
    [](const auto& info) { return info.param.name; });

TEST(EncodeIconImages, PicturesInMemoryTakeTheSamePath) {
    const Bytes text(64, 'x');
    try {
        encode_icon_images(text, "剪贴板", ICON_SIZES);
        FAIL() << "no failure";
    } catch (const IconError& error) {
        EXPECT_NE(std::string(error.what()).find("“剪贴板”"), std::string::npos);
    }
    EXPECT_EQ(encode_icon_images(valid_png, "memory", ICON_SIZES).size(), ICON_SIZES.size());
}

}  // namespace
}  // namespace veskaro
