// Damaged files, made deterministically from a few valid ones of every format. Damage that must
// break the picture (a file cut before its picture data ends, a lying length of a PNG chunk
// before the image data) must fail; damage that leaves every pixel decodable (a PNG palette or
// ancillary chunk with other data behind a correct CRC) must give an icon; anything else may do
// either. A failure names the file and says why in one of the core's own sentences, and leaves no
// file behind.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <random>

#include "icon/ico_writer.h"
#include "icon/image_preparation.h"
#include "icon/sources/picture_source.h"
#include "support/test_support.h"

namespace veskaro {
namespace {
namespace fs = std::filesystem;

struct Source {
    Bytes file;
    bool png = false;  // PNG files also get damage aimed at their chunks
    // Bytes after the picture data that a reader need not read: PNG's IEND chunk, JPEG's end
    // marker, GIF's trailer.
    std::size_t trailer = 0;
};

std::vector<Source> valid_sources() {
    const RgbaImage rgba = testing::random_picture(40, 30, 1, 3);
    // 34 pixels of 4-bit palette indices take 17 bytes a row.
    std::vector<std::uint8_t> palette(3 * 16), alpha(16), indices(17 * 9);
    std::vector<std::uint8_t> grey16(20 * 20 * 2), rgb(25 * 25 * 3);
    std::mt19937 generator(5);
    for (auto* bytes : {&palette, &alpha, &indices, &grey16, &rgb}) {
        for (auto& byte : *bytes) byte = static_cast<std::uint8_t>(generator());
    }
    std::vector<Source> sources = {
        {testing::write_rgba_png(rgba), true, 12},
        {testing::write_png(34, 9, {3, 4}, indices, palette, alpha), true, 12},
        {testing::write_png(20, 20, {0, 16, true}, grey16), true, 12},
        {testing::write_png(25, 25, {2, 8}, rgb), true, 12},
    };
#if VESKARO_HAVE_JPEG
    testing::JpegOptions progressive;
    progressive.progressive = true;
    progressive.exif = testing::exif_with_orientation(6);
    sources.push_back({testing::write_jpeg(25, 25, 3, rgb), false, 2});
    sources.push_back({testing::write_jpeg(25, 25, 3, rgb, progressive), false, 2});
#endif
#if VESKARO_HAVE_WEBP
    testing::WebpOptions lossy;
    lossy.lossless = false;
    sources.push_back({testing::write_webp(rgba)});
    sources.push_back({testing::write_webp(rgba, lossy)});
#endif
#if VESKARO_HAVE_GIF
    sources.push_back(
        {testing::write_gif(
             20, 12, palette,
             {{2, 1, 17, 9, std::vector<std::uint8_t>(indices.begin(), indices.begin() + 153), 3,
               true}}),
         false, 1});
#endif
#if VESKARO_HAVE_SVG
    const std::string svg =
        "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 40 30'><defs><radialGradient "
        "id='g'><stop offset='0' stop-color='#f80'/><stop offset='1' stop-color='#08f' "
        "stop-opacity='0.5'/></radialGradient></defs><rect x='2' y='2' width='36' height='26' "
        "rx='5' fill='url(#g)'/><path d='M5 25 Q20 0 35 25' stroke='#000' fill='none'/></svg>";
    sources.push_back({Bytes(svg.begin(), svg.end())});
#endif
    return sources;
}

// An icon of a BMP entry and a larger PNG entry, which is the one read; damaged in a run of its
// own, so that the cases of the other formats stay as they were.
Source icon_source() {
    const RgbaImage small = testing::random_picture(20, 20, 7, 3);
    const std::array<IconSize, 2> icon_sizes{{{20, 20}, {40, 30}}};
    const std::array<Bytes, 2> entries{
        icon_bmp_entry(small), testing::write_rgba_png(testing::random_picture(40, 30, 1, 3))};
    return {build_ico(icon_sizes, entries), false, 0};
}

struct Chunk {
    std::size_t at;      // offset of its length field
    std::size_t length;  // of its data
};

std::vector<Chunk> chunks_of(const Bytes& file) {
    std::vector<Chunk> chunks;
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::size_t length = (std::size_t{file[at]} << 24) | (file[at + 1] << 16) |
                                   (file[at + 2] << 8) | file[at + 3];
        chunks.push_back({at, length});
        at += 12 + length;
    }
    return chunks;
}

void fix_crc(Bytes& file, const Chunk& chunk) {
    const std::uint32_t crc =
        crc32(0, file.data() + chunk.at + 4, static_cast<uInt>(4 + chunk.length));
    for (int k = 0; k < 4; ++k)
        file[chunk.at + 8 + chunk.length + k] = (crc >> (24 - 8 * k)) & 0xff;
}

enum class Outcome { message, icon, either };

struct Damaged {
    Bytes file;
    Outcome expected = Outcome::either;
};

bool is_ancillary_or_palette(const Bytes& file, const Chunk& chunk) {
    const char first = static_cast<char>(file[chunk.at + 4]);
    return (first >= 'a' && first <= 'z') ||
           std::equal(&file[chunk.at + 4], &file[chunk.at + 8], "PLTE");
}

// One of four kinds of damage, chosen by `kind`; a file that is not a PNG gets a run of bytes
// overwritten instead of the two kinds aimed at PNG chunks.
Damaged damage(const Source& source, int kind, std::mt19937& generator) {
    Bytes file = source.file;
    if (kind == 0) {  // flipped bits anywhere
        const int flips = 1 + generator() % 8;
        for (int k = 0; k < flips; ++k) file[generator() % file.size()] ^= 1 << (generator() % 8);
        return {file};
    }
    if (kind == 1) {  // cut short
        file.resize(generator() % file.size());
        const bool before_the_trailer = file.size() < source.file.size() - source.trailer;
        return {file, before_the_trailer ? Outcome::message : Outcome::either};
    }
    if (!source.png) {  // a run of other bytes
        const std::size_t at = generator() % file.size();
        const std::size_t length = std::min<std::size_t>(1 + generator() % 16, file.size() - at);
        for (std::size_t k = 0; k < length; ++k) {
            file[at + k] = static_cast<std::uint8_t>(generator());
        }
        return {file};
    }
    const std::vector<Chunk> chunks = chunks_of(file);
    const std::size_t index = generator() % chunks.size();
    const Chunk& chunk = chunks[index];
    if (kind == 2) {  // a chunk length that lies
        const std::uint32_t length = generator() % 4 == 0 ? generator() : generator() % 4096;
        for (int k = 0; k < 4; ++k) file[chunk.at + k] = (length >> (24 - 8 * k)) & 0xff;
        // A chunk before the image data is read whole and its CRC checked; the image data may
        // end its zlib stream before a shorter length is reached, and IEND is not read at all.
        const bool before_the_image_data =
            !std::equal(&file[chunk.at + 4], &file[chunk.at + 8], "IDAT") &&
            index + 1 < chunks.size();
        return {file, before_the_image_data && length != chunk.length ? Outcome::message
                                                                      : Outcome::either};
    }
    if (chunk.length == 0) return {file, Outcome::icon};
    // Damaged chunk data behind a correct CRC.
    const int changes = 1 + generator() % 4;
    for (int k = 0; k < changes; ++k) {
        file[chunk.at + 8 + generator() % chunk.length] = static_cast<std::uint8_t>(generator());
    }
    fix_crc(file, chunk);
    return {file, is_ancillary_or_palette(file, chunk) ? Outcome::icon : Outcome::either};
}

// What damage can make of a picture: damaged data, or a header that now claims a picture beyond
// the bounds, or a start that no longer reads as a format this program reads. Never a failure of
// memory, of the SVG helper, or one no caller tells apart.
bool is_what_damage_gives(IconError::Kind kind) {
    using Kind = IconError::Kind;
    return kind == Kind::source_damaged || kind == Kind::source_too_large ||
           kind == Kind::source_not_supported;
}

// The cases, in pieces run as tests of their own. Every case draws its damage from one generator
// in turn, so a piece first makes the damage of the cases before it (a few milliseconds): each
// case gets the same file whichever piece runs it, and however many run.
constexpr int case_count = 2000, piece_count = 8, cases_a_piece = case_count / piece_count;

Damaged damage_of_case(const std::vector<Source>& sources, int n, std::mt19937& generator) {
    return damage(sources[n % sources.size()], (n / sources.size()) % 4, generator);
}

class DamagedFiles : public ::testing::TestWithParam<int> {};

// Cases `first` to `first + count - 1` of damage to `sources` drawn from `seed`: each must give
// what its damage must give, an icon whose streams read back or a failure in the core's words.
// Returns how many gave icons and how many messages.
std::pair<int, int> check_cases(const std::vector<Source>& sources, std::uint32_t seed, int first,
                                int count) {
    testing::TemporaryFolder folder;
    std::mt19937 generator(seed);
    for (int n = 0; n < first; ++n) damage_of_case(sources, n, generator);
    int icons = 0, messages = 0;
    for (int n = first; n < first + count; ++n) {
        const Damaged damaged = damage_of_case(sources, n, generator);
        const fs::path output = folder.path() / (std::to_string(n) + ".ico");
        try {
            const std::vector<Bytes> pieces = encode_icon_images(
                {damaged.file, "damaged.png"}, ICON_SIZES, {}, testing::with_svg_helper());
            write_ico_file(output, ICON_SIZES, pieces);
            EXPECT_NE(damaged.expected, Outcome::message) << "case " << n << " gave an icon";
            for (std::size_t k = 0; k < pieces.size(); ++k) {
                const RgbaImage image = decode_picture(pieces[k], "piece");
                EXPECT_EQ(image.width, ICON_SIZES[k].width) << "case " << n;
                EXPECT_EQ(image.height, ICON_SIZES[k].height) << "case " << n;
            }
            ++icons;
        } catch (const IconError& error) {
            const std::string message = error.what();
            EXPECT_NE(damaged.expected, Outcome::icon) << "case " << n << ": " << message;
            EXPECT_TRUE(message.starts_with("无法读取图片文件“damaged.png”：")) << message;
            EXPECT_TRUE(is_what_damage_gives(error.kind())) << "case " << n << ": " << message;
            EXPECT_FALSE(fs::exists(output)) << "case " << n;
            ++messages;
        }
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()),
              icons);
    return {icons, messages};
}

TEST_P(DamagedFiles, EachGivesWhatItsDamageMustGive) {
    const auto [icons, messages] =
        check_cases(valid_sources(), 20261215, GetParam() * cases_a_piece, cases_a_piece);
    // The damage reaches both outcomes in every piece, so that neither expectation above goes
    // untried.
    EXPECT_GT(messages, cases_a_piece / 2);
    EXPECT_GT(icons, cases_a_piece / 40)
        << "damage that leaves a decodable picture still gives an icon";
}

// Every entry of an icon is checked against the file, so most damage to its directory or its
// BMP entry's header is told, and damage to pixels gives an icon.
TEST(DamagedIcons, EachGivesWhatItsDamageMustGive) {
    const auto [icons, messages] = check_cases({icon_source()}, 20270104, 0, cases_a_piece);
    EXPECT_GT(messages, cases_a_piece / 4);
    EXPECT_GT(icons, cases_a_piece / 40);
}

INSTANTIATE_TEST_SUITE_P(Pieces, DamagedFiles, ::testing::Range(0, piece_count),
                         [](const auto& info) {
                             const int first = info.param * cases_a_piece;
                             return "cases_" + std::to_string(first) + "_to_" +
                                    std::to_string(first + cases_a_piece - 1);
                         });

}  // namespace
}  // namespace veskaro
