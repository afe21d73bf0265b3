// Every picture format: told by content, decoded as the libraries' own tools decode it, turned
// upright, converted to sRGB, and SVG drawn at each size as rsvg-convert draws it.
#include "icon/sources/picture_source.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "icon/image_preparation.h"
#include "icon/messages.h"
#include "icon/resampler.h"
#include "icon/sources/formats.h"
#include "icon/sources/loaders.h"
#include "icon/sources/orientation.h"
#include "support/test_support.h"

namespace veskaro {
namespace {
namespace fs = std::filesystem;
using testing::decoded_by;

// A literal passed straight in becomes a string_view that ends at its first zero byte. Heads with
// zeros inside are therefore built as std::string with an explicit length, which must match the
// bytes written.
Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The largest difference between two pictures' samples, or 256 when their sizes differ.
int largest_difference(const RgbaImage& a, const RgbaImage& b) {
    // The result 256 is above any difference two 8-bit samples can have (255), so pictures of
    // unequal size fail whatever tolerance a case allows. Comparing the sample counts as well
    // keeps b's index in range in the loop.
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) {
        return 256;
    }
    int largest = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        // Both samples are promoted to int before the subtraction, so nothing wraps: 3 - 250 gives
        // -247 and counts as 247.
        largest = std::max(largest, std::abs(a.pixels[i] - b.pixels[i]));
    }
    return largest;
}

// Random colours with every alpha set to 255, for formats and sample layouts that cannot carry
// transparency. The picture then survives a trip through three components without losing anything
// but alpha.
RgbaImage rgb_picture(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    RgbaImage picture = testing::random_picture(width, height, seed);
    for (std::size_t i = 3; i < picture.pixels.size(); i += 4) picture.pixels[i] = 255;
    return picture;
}

// Keeps the first components samples of each RGBA pixel: 1 takes red alone as grey, 3 takes the
// colours, and 4 takes alpha too. The CMYK case relies on the last: the alpha of 255 from
// rgb_picture lands in the black channel, where it means no ink. components must lie between 1 and
// 4, or the copy runs into the next pixel.
[[maybe_unused]] Bytes samples_of(const RgbaImage& picture, int components) {
    Bytes samples;
    for (std::size_t i = 0; i < picture.pixels.size(); i += 4) {
        samples.insert(samples.end(), picture.pixels.begin() + i,
                       picture.pixels.begin() + i + components);
    }
    return samples;
}

// Options of any kind with some fields set, the others at their defaults.
template <typename Options, typename Set>
Options with(Set set) {
    // The setter takes the options by reference and changes only what its case is about, so a
    // field added later keeps its default in every case here.
    Options options;
    set(options);
    return options;
}

// ---------------------------------------------------------------------------------------------
// Sniffing

struct SniffCase {
    std::string name;
    // GoogleTest finds this function through the type and prints the case's name in a failure.
    // Without it the whole structure would be printed as raw bytes.
    friend void PrintTo(const SniffCase& c, std::ostream* os) { *os << c.name; }
    Bytes head;
    std::string expected;  // the format found, "" for nothing recognised
};

class Sniffing : public ::testing::TestWithParam<SniffCase> {};

TEST_P(Sniffing, TellsTheFormatByContent) {
    EXPECT_EQ(format_of(GetParam().head), GetParam().expected);
}

// Each part holds something that could pass for the root element: the comment contains a tag, and
// the entity's value contains one in quotes. A search for the first plain tag would stop there and
// miss the svg element. The first three bytes are the UTF-8 byte-order mark, which the UTF-16 case
// cuts off with substr(3) because utf16 writes its own.
const std::string svg_prolog =
    "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- a <comment> -->\n"
    "<!DOCTYPE svg [ <!ENTITY e \"<x>\"> ]>\n";

// ASCII text in UTF-16 of either byte order, behind its byte-order mark.
Bytes utf16(std::string_view text, bool little_endian) {
    Bytes bytes = little_endian ? Bytes{0xFF, 0xFE} : Bytes{0xFE, 0xFF};
    // Each character becomes one two-byte unit with a zero high byte, which is right for ASCII
    // only. '<' (0x3C) is written as 3C 00 in little-endian order and as 00 3C in big-endian.
    for (const char c : text) {
        bytes.push_back(little_endian ? static_cast<std::uint8_t>(c) : 0);
        bytes.push_back(little_endian ? 0 : static_cast<std::uint8_t>(c));
    }
    return bytes;
}

// A comment longer than the first 64 KiB of an SVGZ document, before its root element.
const std::string long_comment = "<!-- " + std::string(70 << 10, 'x') + " -->\n";

// Many signatures come with a near miss: one byte too few (7 of PNG's 8), the same container with
// other content (RIFF holding AVI, ftyp with the brand isom), or ordinary text that starts with
// the same letters. In the DOCTYPE cases an apostrophe inside a comment or an instruction must not
// open a literal, while the ]> inside the entity's quoted value must not close the subset. The
// names become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, Sniffing,
    ::testing::Values(
        SniffCase{"Png", text_bytes("\x89PNG\r\n\x1a\n"), "PNG"},
        SniffCase{"PngShort", text_bytes("\x89PNG\r\n\x1a"), ""},
        SniffCase{"Jpeg", text_bytes("\xFF\xD8\xFF\xE0"), "JPEG"},
        SniffCase{"JpegShort", text_bytes("\xFF\xD8"), ""},
        SniffCase{"WebP", text_bytes(std::string("RIFF\x10\0\0\0WEBPVP8L", 16)), "WebP"},
        SniffCase{"WebPShort", text_bytes(std::string("RIFF\x10\0\0\0WEB", 11)), ""},
        SniffCase{"RiffNotWebP", text_bytes(std::string("RIFF\x10\0\0\0AVI LIST", 16)), ""},
        SniffCase{"Gif87a", text_bytes("GIF87a"), "GIF"},
        SniffCase{"Gif89a", text_bytes("GIF89a\x01\0"), "GIF"},
        SniffCase{"GifShort", text_bytes("GIF89"), ""},
        SniffCase{"Svg", text_bytes("<svg xmlns=\"http://www.w3.org/2000/svg\"/>"), "SVG"},
        SniffCase{"SvgAfterProlog", text_bytes(svg_prolog + "<svg>"), "SVG"},
        SniffCase{"SvgWithPrefix", text_bytes("<svg:svg xmlns:svg=\"x\">"), "SVG"},
        SniffCase{"XmlNotSvg", text_bytes("<?xml version=\"1.0\"?><html><svg/></html>"), ""},
        SniffCase{"Svgz", testing::gzip(text_bytes(svg_prolog + "<svg/>")), "SVG"},
        SniffCase{"GzipNotSvgz", testing::gzip(text_bytes("<html/>")), ""},
        SniffCase{"SvgInUtf16", utf16(svg_prolog.substr(3) + "<svg>", true), "SVG"},
        SniffCase{"SvgInUtf16BigEndian", utf16("<?xml version='1.0'?><svg>", false), "SVG"},
        SniffCase{"Utf16NotSvg", utf16("<?xml version='1.0'?><html>", true), ""},
        SniffCase{"ApostropheInACommentOfTheSubset",
                  text_bytes("<!DOCTYPE svg [ <!-- the logo's colours --> ]><svg>"), "SVG"},
        SniffCase{"ApostropheInAnInstructionOfTheSubset",
                  text_bytes("<!DOCTYPE svg [ <?note it's fine?> ]><svg>"), "SVG"},
        SniffCase{"BracketInALiteralOfTheSubset",
                  text_bytes("<!DOCTYPE svg [ <!ENTITY e ']>'> ]><svg>"), "SVG"},
        SniffCase{"SvgzWithAPrologBeyond64KiB", testing::gzip(text_bytes(long_comment + "<svg/>")),
                  "SVG"},
        SniffCase{"SvgzWithNoRootElement", testing::gzip(text_bytes(long_comment)), ""},
        SniffCase{"Text", text_bytes("hello, world"), ""}, SniffCase{"Empty", {}, ""},
        SniffCase{"Tiff", text_bytes(std::string("II*\0\x08\0\0\0", 8)), "TIFF"},
        SniffCase{"TiffBigEndian", text_bytes(std::string("MM\0*\0\0\0\x08", 8)), "TIFF"},
        SniffCase{"Bmp", text_bytes(std::string("BM\x36\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18)),
                  "BMP"},
        SniffCase{"TextStartingWithBM", text_bytes("BMW owners' handbook, chapter 1"), ""},
        SniffCase{"Ico", text_bytes(std::string("\0\0\1\0\1\0\x10\x10", 8)), "ICO"},
        SniffCase{"Heic",
                  text_bytes(std::string("\0\0\0\x18"
                                         "ftypheic\0\0\0\0",
                                         16)),
                  "HEIC"},
        SniffCase{"Avif",
                  text_bytes(std::string("\0\0\0\x1c"
                                         "ftypavif\0\0\0\0",
                                         16)),
                  "AVIF"},
        SniffCase{"Mp4NotPicture",
                  text_bytes(std::string("\0\0\0\x18"
                                         "ftypisom",
                                         12)),
                  ""},
        SniffCase{"Psd", text_bytes("8BPS\0\1"), "PSD"},
        SniffCase{"Pdf", text_bytes("%PDF-1.7\n"), "PDF"},
        SniffCase{"Icon", text_bytes(std::string("\0\0\1\0\1\0", 6)), "ICO"},
        SniffCase{"IconOneByteShort", text_bytes(std::string("\0\0\1\0\1", 5)), ""},
        SniffCase{"IconOfNoEntries", text_bytes(std::string("\0\0\1\0\0\0", 6)), ""},
        SniffCase{"Cursor", text_bytes(std::string("\0\0\2\0\1\0\x20\x20", 8)), "CUR"},
        SniffCase{"AnimatedCursor", text_bytes(std::string("RIFF\x10\0\0\0ACONanih", 16)), "ANI"},
        SniffCase{"Icns", text_bytes(std::string("icns\0\0\x10\0is32", 12)), "ICNS"},
        SniffCase{"Pbm", text_bytes("P1\n# a comment\n4 4\n"), "PNM"},
        SniffCase{"PgmBinary", text_bytes("P5 640 480 255\n"), "PNM"},
        SniffCase{"Ppm", text_bytes("P6\n3 2\n255\n"), "PNM"},
        SniffCase{"Pam", text_bytes("P7\nWIDTH 4\n"), "PNM"},
        SniffCase{"TextStartingWithP1", text_bytes("P1 is the first priority"), ""},
        SniffCase{"Xbm", text_bytes("#define logo_width 16\n#define logo_height 16\n"), "XBM"},
        SniffCase{"CSourceNotXbm", text_bytes("#define MAX 16\n"), ""},
        SniffCase{"Xpm", text_bytes("/* XPM */\nstatic char *logo[] = {"), "XPM"}),
    [](const auto& info) { return info.param.name; });

// The name ends in .png while the bytes are TIFF, so the message can only be right if the format
// was told from the content.
TEST(OpenPicture, NamesAForeignFormatAndListsTheReadableOnes) {
    const Bytes tiff = text_bytes(std::string("II*\0\x08\0\0\0\0\0", 10));
    try {
        open_picture(tiff, "扫描.png");
        // Reached only when open_picture returns normally. FAIL records the failure and leaves the
        // test. An exception of another type is not caught below, and GoogleTest reports it as a
        // failure too.
        FAIL() << "no failure";
    } catch (const IconError& error) {
        const std::string message = error.what();
        EXPECT_EQ(error.kind(), IconError::Kind::source_not_supported) << message;
        EXPECT_NE(message.find("“扫描.png”"), std::string::npos) << message;
        EXPECT_NE(message.find("这是TIFF文件"), std::string::npos) << message;
        // The list is taken from readable_format_names instead of being spelled out, so the check
        // holds for a build with any set of optional formats.
        EXPECT_NE(message.find(readable_format_names("、")), std::string::npos) << message;
    }
}

// The formats users meet most among those not read are each named in their own words.
TEST(OpenPicture, NamesEachForeignFormatInItsOwnWords) {
    const std::pair<Bytes, const char*> cases[] = {
        {text_bytes(std::string("icns\0\0\x10\0is32", 12)), "这是苹果图标文件（ICNS）"},
        {text_bytes("P6\n3 2\n255\n"), "这是PNM图像文件（PBM/PGM/PPM/PAM）"},
        {text_bytes("#define logo_width 16\n"), "这是XBM图像文件"},
        {text_bytes("/* XPM */\n"), "这是XPM图像文件"},
        {text_bytes(std::string("RIFF\x10\0\0\0ACONanih", 16)), "这是Windows动画光标文件（ANI）"},
    };
    // One loop covers every format, and ADD_FAILURE is used instead of FAIL so that one missing
    // refusal does not hide the results of the heads after it.
    for (const auto& [head, words] : cases) {
        try {
            open_picture(head, "图标");
            ADD_FAILURE() << words << ": no failure";
        } catch (const IconError& error) {
            const std::string message = error.what();
            EXPECT_EQ(error.kind(), IconError::Kind::source_not_supported) << message;
            // The shared ending must follow the format's words directly. Searching for both as one
            // string catches a sentence where something else has slipped in between, which two
            // separate searches would let through.
            EXPECT_NE(message.find(std::string(words) + "，本程序不能读取这种格式"),
                      std::string::npos)
                << message;
        }
    }
}

// A cursor looks like an icon, so its sentence says that cursors are not read.
TEST(OpenPicture, TellsACursorItIsNotAnIcon) {
    try {
        // The head differs from an icon's in its third byte, the type: 2 for a cursor, 1 for an
        // icon. The sniffing case Ico starts with the same layout and type 1.
        open_picture(text_bytes(std::string("\0\0\2\0\1\0\x20\x20", 8)), "箭头.cur");
        ADD_FAILURE() << "no failure";
    } catch (const IconError& error) {
        EXPECT_EQ(error.kind(), IconError::Kind::source_not_supported) << error.what();
        // Position 0 means the message must begin with this sentence. Further text may follow it,
        // so the test does not fix the whole message.
        EXPECT_EQ(std::string(error.what())
                      .find("无法读取图片文件“箭头.cur”：这是Windows光标文件（CUR），"
                            "不是图标：本程序不读取光标"),
                  0u)
            << error.what();
    }
}

// A library's words end without the line break some libraries (libxml2) put after them, so the
// closing parenthesis stays on the line.
TEST(Messages, TrimALibrarysWords) {
    // Blanks in front and the line break behind are both cut, so the parentheses close tightly
    // around the library's words.
    EXPECT_EQ(damaged_cause("SVG", "  invalid URI\n").text, "SVG数据已损坏或不完整（invalid URI）");
    // Words that are nothing but a line break count as no words: the parentheses are then left out
    // altogether instead of standing empty.
    EXPECT_EQ(damaged_cause("PNG", "\n").text, "PNG数据已损坏或不完整");
}

TEST(PictureFormats, ListPngFirstWithTheirFilePatterns) {
    const std::span<const PictureFormat> formats = readable_picture_formats();
    // An assertion that ends the test, because the next lines index the first entry and an empty
    // list would be read out of bounds.
    ASSERT_FALSE(formats.empty());
    EXPECT_EQ(formats[0].name, "PNG");
    EXPECT_EQ(formats[0].patterns[0], "*.png");
    std::string names;
    for (const PictureFormat& format : formats) {
        EXPECT_FALSE(format.description.empty());
        EXPECT_FALSE(format.patterns.empty());
        // The names are joined here by hand, with a separator before each one but the first, and
        // must equal what readable_format_names gives. This ties the list in the messages to the
        // table of formats, order included.
        if (!names.empty()) names += ",";
        names += format.name;
    }
    EXPECT_EQ(readable_format_names(","), names);
#if VESKARO_HAVE_JPEG && VESKARO_HAVE_WEBP && VESKARO_HAVE_GIF && VESKARO_HAVE_SVG
    // The exact list holds only where all four optional formats are built in, hence the condition.
    // A new readable format has to be added here at its place in the order.
    EXPECT_EQ(names, "PNG,JPEG,WebP,GIF,ICO,SVG");
#endif
}

// ---------------------------------------------------------------------------------------------
// The bytes of a file that hold the picture: what the work bound counts

struct PictureBytesCase {
    std::string name;
    friend void PrintTo(const PictureBytesCase& c, std::ostream* os) { *os << c.name; }
    // The same picture plainly, and with metadata a reader skips and bytes after its end.
    std::function<std::pair<Bytes, Bytes>()> make;
    // The cases use this for any part of the plain file that is not counted, wherever it lies: 18
    // bytes for a JPEG's JFIF segment (a 2-byte marker and 16 more), 12 for the RIFF header, and 9
    // for a GIF (an 8-byte graphic control extension and the 1-byte trailer).
    std::size_t plain_trailer = 0;  // bytes that end the plain file after its picture data
};

class PictureBytes : public ::testing::TestWithParam<PictureBytesCase> {};

TEST_P(PictureBytes, CountNeitherMetadataNorWhatFollowsThePicture) {
    auto [plain, padded] = GetParam().make();
    // Bytes after the picture's end are appended to every padded file, on top of the metadata its
    // case put in. The binding above is a copy, so it may be changed here.
    padded.insert(padded.end(), 5000, 0);
    // Both files are held to one number worked out from the plain one. A count that let in the
    // 5000 zeros or the metadata would make the second expectation differ from the first.
    const std::uint64_t expected = plain.size() - GetParam().plain_trailer;
    EXPECT_EQ(open_picture(plain, "plain").picture_bytes, expected);
    EXPECT_EQ(open_picture(padded, "padded").picture_bytes, expected);
}

std::vector<PictureBytesCase> picture_bytes_cases() {
    [[maybe_unused]] const RgbaImage picture = rgb_picture(19, 11, 6);
    // Orientation 1 asks for no turn, so the block is pure metadata and both files show the same
    // picture.
    const Bytes exif = testing::exif_with_orientation(1);
    std::vector<PictureBytesCase> cases = {
        {"Png", [=] {
             const Bytes plain = testing::write_rgba_png(picture);
             // A tEXt chunk is a keyword, a zero byte and the text. The length 8 takes in the zero
             // after the seven letters of Comment, which a plain literal would lose.
             const std::string text = std::string("Comment\0", 8) + std::string(3000, 'x');
             return std::pair{plain, testing::with_png_chunk(
                                         testing::with_png_chunk(plain, "tEXt", text_bytes(text)),
                                         "sPLT", Bytes(200, 1))};
         }}};
#if VESKARO_HAVE_JPEG
    cases.push_back(
        {"Jpeg",
         [=] {
             const Bytes samples = samples_of(picture, 3);
             return std::pair{
                 testing::write_jpeg(19, 11, 3, samples),
                 testing::write_jpeg(19, 11, 3, samples,
                                     with<testing::JpegOptions>([&](auto& o) { o.exif = exif; }))};
         },
         18});  // its JFIF segment
#endif
#if VESKARO_HAVE_WEBP
    cases.push_back({"WebP",
                     [=] {
                         // EXIF data needs WebP's extended layout, with a VP8X chunk in front, so
                         // the padded file gains more than the EXIF chunk itself. None of that may
                         // be counted: both files must give the plain file's size less the 12
                         // bytes of the RIFF header.
                         return std::pair{
                             testing::write_webp(picture),
                             testing::write_webp(picture, with<testing::WebpOptions>([&](auto& o) {
                                                     // The first six bytes are the Exif mark with its two
                                                     // zeros, which belongs to a JPEG segment. A WebP
                                                     // EXIF chunk starts at the TIFF header, so they are
                                                     // left out.
                                                     o.exif.assign(exif.begin() + 6, exif.end());
                                                 }))};
                     },
                     12});  // the RIFF header
#endif
#if VESKARO_HAVE_GIF
    cases.push_back({"Gif",
                     [] {
                         const Bytes plain = testing::write_gif(6, 4, {0, 0, 0, 255, 255, 255},
                                                                {{0, 0, 6, 4, Bytes(24, 1)}});
                         // A comment extension between the colour table and the frame.
                         const std::size_t table = 3u << ((plain[10] & 7) + 1);
                         // An extension block: the introducer 0x21, the comment label 0xFE, a
                         // sub-block of 4 bytes with its length in front, and the zero-length
                         // sub-block that ends it. A wrong length would make a reader lose its
                         // place before the frame.
                         const Bytes comment = {0x21, 0xFE, 4, 'n', 'o', 't', 'e', 0};
                         Bytes padded = plain;
                         // The colour table starts at byte 13, after the 6-byte signature and the
                         // 7-byte screen descriptor. The low three bits n of byte 10 give its size
                         // as 3 << (n + 1): n = 0 means two colours in 6 bytes, so the comment
                         // goes in at byte 19. Any earlier and it would be read as colours.
                         padded.insert(padded.begin() + static_cast<std::ptrdiff_t>(13 + table),
                                       comment.begin(), comment.end());
                         return std::pair{plain, padded};
                     },
                     9});  // its graphic control extension and the trailer
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Formats, PictureBytes, ::testing::ValuesIn(picture_bytes_cases()),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// Decoding, against the libraries' own tools or pixels known exactly

struct DecodeCase {
    std::string name;
    friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }
    std::function<Bytes()> make;
    // Receives the encoded file, so that an outside decoder can work on the very bytes under test.
    // Cases whose pixels are known beforehand ignore it.
    std::function<RgbaImage(const Bytes&)> expected;
    // The largest difference allowed in any one sample; 0 asks for identical pixels. A size
    // mismatch counts as 256 and fails in any case.
    int tolerance = 0;
};

class Decoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decoding, GivesThePixelsOfAnIndependentDecoder) {
#ifdef _WIN32
    // The cases that a program decodes (the functions by_djpeg, by_dwebp, by_pillow) need Linux
    // programs, out of a Windows program's reach; there the Windows build's icons are compared
    // with the Linux build's byte for byte instead (tests/cli/same_bytes_as_linux_test.sh).
    if (GetParam().expected.target<RgbaImage (*)(const Bytes&)>() != nullptr) {
        GTEST_SKIP() << "the independent decoder is a Linux program";
    }
#endif
    // The file is made once and handed to both decoders. What a lossy encoder changed is therefore
    // the same on both sides and needs no tolerance.
    const Bytes file = GetParam().make();
    const RgbaImage expected = GetParam().expected(file);
    const RgbaImage decoded = decode_picture(file, GetParam().name);
    EXPECT_LE(largest_difference(decoded, expected), GetParam().tolerance);
}

// Returns a lambda, not a plain function, and the Windows branch of the test depends on this:
// target finds a function pointer only in the cases that run a program, so the cases built with
// exactly are not skipped there. The picture is captured by value because it must outlive the
// function that lists the cases.
[[maybe_unused]] std::function<RgbaImage(const Bytes&)> exactly(const RgbaImage& picture) {
    return [picture](const Bytes&) { return picture; };
}

// djpeg is told to write PNM, so the output file gets a name that says so. {in} and {out} in the
// command stand for the files.
[[maybe_unused]] RgbaImage by_djpeg(const Bytes& file) {
    return decoded_by("djpeg -pnm -outfile {out} {in}", file, "out.pnm");
}

[[maybe_unused]] RgbaImage by_dwebp(const Bytes& file) {
    return decoded_by("dwebp -quiet {in} -o {out}", file);
}

// The shell sees the Python program as one word in single quotes, so the quotes inside it must
// stay double. The two placeholders outside it arrive as sys.argv[1] and sys.argv[2]. Converting
// to RGBA gives four channels whatever mode the file was opened in.
[[maybe_unused]] RgbaImage by_pillow(const Bytes& file) {
    return decoded_by(
        "/usr/bin/python3 -c 'import sys; from PIL import Image; "
        "Image.open(sys.argv[1]).convert(\"RGBA\").save(sys.argv[2])' {in} {out}",
        file);
}

std::vector<DecodeCase> decode_cases() {
    std::vector<DecodeCase> cases;
    [[maybe_unused]] const RgbaImage photo = rgb_picture(37, 23, 3);
    [[maybe_unused]] const RgbaImage translucent = testing::random_picture(29, 17, 4, 2);
    [[maybe_unused]] const auto lossy =
        with<testing::WebpOptions>([](auto& o) { o.lossless = false; });
#if VESKARO_HAVE_JPEG
    // Returns a generator for one JPEG variant of the same photo. Every capture is by value: the
    // cases run long after this function has returned, and a reference to photo would dangle by
    // then.
    const auto jpeg = [photo](int components, testing::JpegOptions options) {
        return [=] {
            return testing::write_jpeg(37, 23, components, samples_of(photo, components), options);
        };
    };
    cases.push_back({"JpegBaseline", jpeg(3, {}), by_djpeg});
    cases.push_back({"JpegProgressive",
                     jpeg(3, with<testing::JpegOptions>([](auto& o) { o.progressive = true; })),
                     by_djpeg});
    cases.push_back({"JpegArithmetic",
                     jpeg(3, with<testing::JpegOptions>([](auto& o) { o.arithmetic = true; })),
                     by_djpeg});
    // With one component samples_of passes on the red channel alone, and the grey file made from
    // it must come back as the grey that djpeg shows.
    cases.push_back({"JpegGrey", jpeg(1, {}), by_djpeg});
    // Adobe's convention, which Pillow follows too: the file holds 255 for no ink.
    cases.push_back({"JpegCmykWithoutProfile", jpeg(4, {}), by_pillow, 1});
#endif
#if VESKARO_HAVE_WEBP
    cases.push_back({"WebpLossless", [=] { return testing::write_webp(translucent); }, by_dwebp});
    cases.push_back({"WebpLossy", [=] { return testing::write_webp(photo, lossy); }, by_dwebp});
    cases.push_back(
        {"WebpLossyWithAlpha", [=] { return testing::write_webp(translucent, lossy); }, by_dwebp});
    {
        // The first frame, smaller than the canvas and off its corner, on transparency.
        const RgbaImage first = testing::random_picture(6, 4, 5), second = rgb_picture(10, 8, 6);
        // Starts as transparent black, which is what must remain wherever the first frame does not
        // reach.
        RgbaImage canvas{10, 8, Bytes(10 * 8 * 4, 0)};
        // Each row of the 6×4 frame goes to column 4, two rows down, matching the offsets 4 and 2
        // given to the writer below. Its first pixel lands at byte ((0 + 2) * 10 + 4) * 4 = 96.
        for (std::uint32_t y = 0; y < 4; ++y) {
            std::copy_n(&first.pixels[y * 6 * 4], 6 * 4, &canvas.pixels[((y + 2) * 10 + 4) * 4]);
        }
        // The random frame may hold colours under an alpha of 0. The expected picture has zeros
        // there, so such pixels are cleared before the exact comparison.
        for (std::size_t i = 0; i < canvas.pixels.size(); i += 4) {
            if (canvas.pixels[i + 3] == 0) std::fill_n(&canvas.pixels[i], 4, 0);
        }
        cases.push_back(
            {"WebpAnimationFirstFrame",
             [=] {
                 // The second frame is opaque and fills the canvas. If it were shown, or drawn
                 // over the first, it would replace every pixel and the comparison would fail.
                 return testing::write_animated_webp(10, 8, {{first, 4, 2}, {second, 0, 0}});
             },
             [canvas](const Bytes&) {
                 RgbaImage expected = canvas;
                 return expected;
             },
             0});
    }
#endif
#if VESKARO_HAVE_GIF
    {
        // Four colours, index 2 transparent; a second frame that must not show.
        const std::vector<std::uint8_t> palette = {200, 10, 10, 10, 200, 10, 1, 2, 3, 10, 10, 200};
        std::vector<std::uint8_t> indices(9 * 7);
        // The first four indices are 0, 3, 2 and 1, so every palette entry is used, the
        // transparent one included.
        for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = (i * 7 + i / 9) % 4;
        // Works out the expected canvas: a transparent screen with the 9×7 picture set at left and
        // top. The screen may be larger than the picture but must have room for it, as the writes
        // are not clipped.
        const auto expected_for = [=](std::uint32_t screen_w, std::uint32_t screen_h,
                                      std::uint32_t left, std::uint32_t top) {
            RgbaImage canvas{screen_w, screen_h, Bytes(std::size_t{screen_w} * screen_h * 4, 0)};
            for (std::uint32_t y = 0; y < 7; ++y) {
                for (std::uint32_t x = 0; x < 9; ++x) {
                    const std::uint8_t index = indices[y * 9 + x];
                    // A transparent pixel stays all zeros on the canvas. It does not keep the
                    // palette's colour 1, 2, 3 under an alpha of 0.
                    if (index == 2) continue;
                    // For the placed frame on the 12×10 screen, the first pixel is at ((0 + 2) *
                    // 12 + 0 + 3) * 4 = 108.
                    std::uint8_t* p = &canvas.pixels[((y + top) * screen_w + x + left) * 4];
                    std::copy_n(&palette[index * 3], 3, p);
                    p[3] = 255;
                }
            }
            return canvas;
        };
        const testing::GifFrame frame{0, 0, 9, 7, indices, 2, false};
        testing::GifFrame interlaced = frame;
        interlaced.interlaced = true;
        testing::GifFrame placed = frame;
        placed.left = 3, placed.top = 2;
        // Covers the whole 12×10 screen (120 indices) with palette entry 3, so a decoder that went
        // on past the first frame would give a single flat colour.
        const testing::GifFrame later{0, 0, 12, 10, std::vector<std::uint8_t>(120, 3), -1, false};
        cases.push_back({"GifTransparentIndex",
                         [=] { return testing::write_gif(9, 7, palette, {frame}); },
                         exactly(expected_for(9, 7, 0, 0))});
        cases.push_back({"GifInterlaced",
                         [=] { return testing::write_gif(9, 7, palette, {interlaced}); },
                         exactly(expected_for(9, 7, 0, 0))});
        cases.push_back({"GifAnimationFirstFrame",
                         [=] {
                             return testing::write_gif(12, 10, palette, {placed, later});
                         },
                         exactly(expected_for(12, 10, 3, 2))});
    }
#endif
    return cases;
}

// A build that reads PNG only has no case here.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Decoding);
INSTANTIATE_TEST_SUITE_P(Formats, Decoding, ::testing::ValuesIn(decode_cases()),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// EXIF orientation: the picture is shown as a photo viewer shows it

RgbaImage turned_clockwise(const RgbaImage& picture) {
    // Width and height change places. The pixel in column x of row y goes to row x, column height
    // - 1 - y: in an 11×6 picture the top left corner moves to column 5 of row 0, the top right
    // corner of the 6×11 result.
    RgbaImage turned{picture.height, picture.width, Bytes(picture.pixels.size())};
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            std::copy_n(&picture.pixels[(y * picture.width + x) * 4], 4,
                        &turned.pixels[(x * turned.width + picture.height - 1 - y) * 4]);
        }
    }
    return turned;
}

// Swaps left and right within each row, so column x goes to width - 1 - x. With turned_clockwise
// it is enough to build all eight orientations.
RgbaImage mirrored(const RgbaImage& picture) {
    RgbaImage mirror = picture;
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            std::copy_n(&picture.pixels[(y * picture.width + x) * 4], 4,
                        &mirror.pixels[(y * picture.width + picture.width - 1 - x) * 4]);
        }
    }
    return mirror;
}

// What the EXIF standard says a viewer does to the stored picture for each orientation.
RgbaImage as_shown(const RgbaImage& stored, int orientation) {
    // All cases are made of two simple steps, read from the inside out. The order matters: 5 turns
    // and then mirrors, which swaps rows with columns, while 7 mirrors and then turns, which flips
    // along the other diagonal. Three clockwise turns, for 8, are one turn to the left.
    const auto cw = turned_clockwise;
    switch (orientation) {
        case 2:
            return mirrored(stored);
        case 3:
            return cw(cw(stored));
        case 4:
            return cw(cw(mirrored(stored)));
        case 5:
            return mirrored(cw(stored));
        case 6:
            return cw(stored);
        case 7:
            return cw(mirrored(stored));
        case 8:
            return cw(cw(cw(stored)));
        default:
            return stored;
    }
}

class Orientation : public ::testing::TestWithParam<std::tuple<std::string, int>> {};

// The same stored pixels, once without orientation and once with; even orientations are
// written in big-endian EXIF, odd ones in little-endian.
TEST_P(Orientation, TurnsThePictureUpright) {
    const auto [format, orientation] = GetParam();
    const RgbaImage stored = rgb_picture(11, 6, 8);
    // C++17 does not let a lambda capture a structured binding, so format gets a capture of its
    // own; the capture default covers the rest.
    const auto file = [&, format = format](int value) {
        const Bytes exif = testing::exif_with_orientation(value, value % 2 == 0);
        if (format == "PNG") {
            // As in WebP, a PNG eXIf chunk begins with the TIFF header, so the six-byte Exif mark
            // is cut off here. The JPEG below keeps it, as its segment needs it.
            return testing::with_png_chunk(testing::write_rgba_png(stored), "eXIf",
                                           Bytes(exif.begin() + 6, exif.end()));
        }
#if VESKARO_HAVE_JPEG
        if (format == "JPEG")
            return testing::write_jpeg(11, 6, 3, samples_of(stored, 3),
                                       with<testing::JpegOptions>([&](auto& o) { o.exif = exif; }));
#endif
#if VESKARO_HAVE_WEBP
        if (format == "WebP") {
            return testing::write_webp(stored, with<testing::WebpOptions>([&](auto& o) {
                                           o.exif.assign(exif.begin() + 6, exif.end());
                                       }));
        }
#endif
        // An empty file says that this build lacks the format. The caller checks for it and skips
        // the case instead of failing.
        return Bytes{};
    };
    const Bytes upright = file(1);
    if (upright.empty()) GTEST_SKIP() << format << " is not part of this build";
    // The expected picture starts from the decoded upright file, not from the stored pixels. The
    // two files differ only in their EXIF block, so whatever JPEG or WebP coding changed is the
    // same in both and the comparison can be exact.
    const RgbaImage expected = as_shown(decode_picture(upright, "upright"), orientation);
    const RgbaImage decoded = decode_picture(file(orientation), "turned");
    // The sizes are checked on their own because 11×6 and 6×11 hold equally many samples, and
    // equal pixel counts would say nothing about a missing swap of width and height.
    EXPECT_EQ(decoded.width, expected.width);
    EXPECT_EQ(decoded.height, expected.height);
    EXPECT_EQ(decoded.pixels, expected.pixels);
}

// Range leaves out its end, so the values are 1 to 8, which with three formats makes 24 cases. The
// names join the two parts, as in JPEG6.
INSTANTIATE_TEST_SUITE_P(EveryValue, Orientation,
                         ::testing::Combine(::testing::Values("PNG", "JPEG", "WebP"),
                                            ::testing::Range(1, 9)),
                         [](const auto& info) {
                             return std::get<0>(info.param) +
                                    std::to_string(std::get<1>(info.param));
                         });

TEST(ExifOrientation, IsOneWhenTheBlockIsDamaged) {
    const Bytes good = testing::exif_with_orientation(6);
    EXPECT_EQ(exif_orientation(good), 6);
    // Cuts the block at every length, from nothing to one byte short. A cut behind the
    // orientation's value may still give 6, and any other must fall back to 1; a different value
    // would mean that bytes had been misread.
    for (std::size_t length = 0; length < good.size(); ++length) {
        const int value = exif_orientation(std::span(good).first(length));
        EXPECT_TRUE(value == 1 || value == 6) << length;
    }
    Bytes wrong_type = good;
    // The entry starts at byte 16: 6 for the Exif mark, 8 for the TIFF header and 2 for the number
    // of entries. Its type follows the two-byte tag, so byte 19 is the low byte of a big-endian
    // type.
    wrong_type[6 + 8 + 2 + 3] = 5;  // RATIONAL, which no writer uses
    EXPECT_EQ(exif_orientation(wrong_type), 1);
    // The defined values end at 8, so 9 counts as no orientation.
    EXPECT_EQ(exif_orientation(testing::exif_with_orientation(9)), 1);
}

#if VESKARO_HAVE_GIF
// A GIF without any colour table shows its indices as greys, as Pillow shows it.
TEST(GifSource, ShowsAPictureWithoutColourTableInGreys) {
    // All 256 palette entries are the same grey, 77. If the table still had a say, the four pixels
    // would come out alike instead of showing their indices 0, 1, 100 and 255.
    Bytes gif = testing::write_gif(4, 1, std::vector<std::uint8_t>(3 * 256, 77),
                                   {{0, 0, 4, 1, {0, 1, 100, 255}}});
    gif[10] &= 0x7f;  // no global colour table: its flag cleared and its 256 entries taken out
    // The table's 3 * 256 = 768 bytes must go together with its flag. With the flag cleared, a
    // reader expects the next block right after byte 13 and would otherwise take colours for
    // blocks.
    gif.erase(gif.begin() + 13, gif.begin() + 13 + 3 * 256);
    EXPECT_EQ(decode_picture(gif, "grey.gif").pixels,
              (Bytes{0, 0, 0, 255, 1, 1, 1, 255, 100, 100, 100, 255, 255, 255, 255, 255}));
}
#endif

// Some writers store the orientation as a LONG, not the SHORT the standard has; readers take it.
TEST(ExifOrientation, ReadsALongAsWellAsAShort) {
    for (const bool big_endian : {true, false}) {
        Bytes as_long = testing::exif_with_orientation(6, big_endian);
        const std::size_t entry = 6 + 8 + 2;
        // The type is two bytes long, so its low byte is the second in big-endian order and the
        // first in little-endian.
        as_long[entry + (big_endian ? 3 : 2)] = 4;  // type LONG
        // The value's four bytes: 6 in the file's byte order.
        const Bytes value = big_endian ? Bytes{0, 0, 0, 6} : Bytes{6, 0, 0, 0};
        // The value sits 8 bytes into the entry, after the tag (2), the type (2) and the count
        // (4). It has to be rewritten in full: a big-endian SHORT of 6 is stored as 00 06 00 00,
        // which read as a LONG is 393216.
        std::copy(value.begin(), value.end(), as_long.begin() + entry + 8);
        EXPECT_EQ(exif_orientation(as_long), 6) << (big_endian ? "big-endian" : "little-endian");
    }
}

// ---------------------------------------------------------------------------------------------
// ICC profiles: converted to sRGB with the relative colorimetric intent

#if VESKARO_HAVE_LCMS2
struct ProfileCase {
    std::string name;
    friend void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.name; }
    std::function<Bytes()> make;  // a flat 8×8 picture
    // Red, green, blue and alpha of the decoded picture, after conversion to sRGB.
    std::array<int, 4> expected;
    int tolerance;
};

class Profiles : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(Profiles, MoveTheColourAsTheProfileSays) {
    const RgbaImage decoded = decode_picture(GetParam().make(), GetParam().name);
    // Ends the test on a wrong size, before the loop below reads into the pixels.
    ASSERT_EQ(decoded.pixels.size(), 8u * 8 * 4);
    // Looks at pixel 36, which is row 4, column 4 of the 8×8 picture. The picture is flat, so one
    // pixel away from the edges speaks for all.
    for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(decoded.pixels[4 * 36 + c], GetParam().expected[c], GetParam().tolerance)
            << "channel " << c;
    }
}

// Repeats one pixel's bytes, 64 times by default for an 8×8 picture. The length of the sample
// decides the layout: one byte for grey, three for RGB, eight for 16-bit RGBA.
Bytes flat(std::initializer_list<std::uint8_t> sample, std::size_t pixels = 64) {
    Bytes samples;
    for (std::size_t i = 0; i < pixels; ++i) samples.insert(samples.end(), sample);
    return samples;
}

std::vector<ProfileCase> profile_cases() {
    const Bytes swapped = testing::swapped_red_green_profile();
    std::vector<ProfileCase> cases = {
        {"PngWithoutProfile",
         [] {
             // The control for the cases below: the same red without a profile must stay exactly
             // as it is. The pair gives PNG's colour type and bit depth, here 2 for RGB with 8
             // bits.
             return testing::write_png(8, 8, {2, 8}, flat({255, 0, 0}));
         },
         {255, 0, 0, 255},
         0},
        {"PngRgb8",
         [=] {
             // The profile exchanges red and green, so the stored red must come out as green. A
             // decoder that ignored the profile would leave it red.
             return testing::write_png(8, 8, {2, 8}, flat({255, 0, 0}), {}, {}, swapped);
         },
         {0, 255, 0, 255},
         1},
        {"PngRgba16",
         [=] {
             // Samples are two bytes each, high byte first: 255, 255 is full red and 128, 0 is an
             // alpha of 0x8000, about half. The profile moves the colour only, so the alpha comes
             // out as 128.
             return testing::write_png(8, 8, {6, 16}, flat({255, 255, 0, 0, 0, 0, 128, 0}), {}, {},
                                       swapped);
         },
         {0, 255, 0, 128},
         1},
        // Linear 128/255 is sRGB 187.5.
        {"PngGreyLinear",
         [] {
             return testing::write_png(8, 8, {0, 8}, flat({128}), {}, {},
                                       testing::linear_grey_profile());
         },
         {188, 188, 188, 255},
         1},
        {"PngDamagedProfileIsDropped",
         [] {
             // 300 equal bytes form no ICC header. The picture is still read, and the tolerance of
             // 0 asks for the same pixels as with no profile at all.
             return testing::write_png(8, 8, {2, 8}, flat({255, 0, 0}), {}, {}, Bytes(300, 7));
         },
         {255, 0, 0, 255},
         0},
        // lcms2 would build and evaluate a stage per entry: 4 GB, or minutes.
        {"PngProfileListingAGridThousandsOfTimesIsDropped",
         [] {
             return testing::write_png(8, 8, {2, 8}, flat({255, 0, 0}), {}, {},
                                       testing::repeated_element_profile(10000, true));
         },
         {255, 0, 0, 255},
         0},
        {"PngProfileListingAMatrixThousandsOfTimesIsDropped",
         [] {
             return testing::write_png(8, 8, {2, 8}, flat({255, 0, 0}), {}, {},
                                       testing::repeated_element_profile(20000, false));
         },
         {255, 0, 0, 255},
         0},
        {"PngGreyProfileOnColourIsDropped",
         [] {
             // A profile describes one kind of samples, and a grey one cannot be applied to three
             // channels. It is dropped and the red stays, just as with a damaged profile.
             return testing::write_png(8, 8, {2, 8}, flat({255, 0, 0}), {}, {},
                                       testing::linear_grey_profile());
         },
         {255, 0, 0, 255},
         0},
    };
#if VESKARO_HAVE_JPEG
    cases.push_back({"JpegRgb",
                     [=] {
                         // The allowance of 4 is for JPEG's own loss in the colour transform and
                         // quantisation, not for the profile.
                         return testing::write_jpeg(
                             8, 8, 3, flat({255, 0, 0}),
                             with<testing::JpegOptions>([&](auto& o) { o.icc_profile = swapped; }));
                     },
                     {0, 255, 0, 255},
                     4});
    // Inverted ink amounts (Adobe): 0 is full cyan.
    cases.push_back({"JpegCmykIdealInks",
                     [] {
                         return testing::write_jpeg(8, 8, 4, flat({0, 255, 255, 255}));
                     },
                     {0, 255, 255, 255},
                     2});
    cases.push_back({"JpegCmykOwnProfile",
                     [] {
                         // The same full cyan as in the case before, but this profile exchanges
                         // cyan and magenta. The result must be magenta, which shows that the
                         // file's own profile is used and not the ideal inks.
                         return testing::write_jpeg(8, 8, 4, flat({0, 255, 255, 255}),
                                                    with<testing::JpegOptions>([](auto& o) {
                                                        o.icc_profile =
                                                            testing::swapped_cyan_magenta_profile();
                                                    }));
                     },
                     {255, 0, 255, 255},
                     4});
#endif
#if VESKARO_HAVE_WEBP
    cases.push_back({"WebpLossless",
                     [=] {
                         const RgbaImage red{8, 8, flat({255, 0, 0, 255})};
                         return testing::write_webp(red, with<testing::WebpOptions>([&](auto& o) {
                                                        o.icc_profile = swapped;
                                                    }));
                     },
                     {0, 255, 0, 255},
                     1});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Formats, Profiles, ::testing::ValuesIn(profile_cases()),
                         [](const auto& info) { return info.param.name; });
#endif

// ---------------------------------------------------------------------------------------------
// SVG: each size drawn from the document, as rsvg-convert draws it

#if VESKARO_HAVE_SVG
const std::string logo_body =
    "<defs><linearGradient id='g' x1='0' x2='1'><stop offset='0' stop-color='#e33'/>"
    "<stop offset='1' stop-color='#33e' stop-opacity='0.6'/></linearGradient></defs>"
    "<circle cx='50' cy='50' r='40' fill='url(#g)'/>"
    "<path d='M20 80 L50 10 L80 80 Z' fill='none' stroke='#2a2' stroke-width='3' "
    "stroke-opacity='0.7'/>";

struct SvgCase {
    std::string name;
    friend void PrintTo(const SvgCase& c, std::ostream* os) { *os << c.name; }
    std::string document;
    // How the document is packed into a file. Cases that leave it out get plain text.
    enum class Form { text, gzip, utf16 } form = Form::text;
};

class SvgDrawing : public ::testing::TestWithParam<SvgCase> {};

TEST_P(SvgDrawing, EachSizeEqualsAnIndependentRenderAtThatSize) {
#ifdef _WIN32
    // rsvg-convert is a Linux program; there these documents, and more, are drawn by both builds
    // and their icons compared byte for byte (tests/cli/same_bytes_as_linux_test.sh).
    GTEST_SKIP() << "the independent renderer is a Linux program";
#endif
    const std::string& document = GetParam().document;
    const Bytes file = GetParam().form == SvgCase::Form::gzip ? testing::gzip(text_bytes(document))
                       : GetParam().form == SvgCase::Form::utf16 ? utf16(document, true)
                                                                 : text_bytes(document);
    // Draws all icon sizes in one call and returns one encoded image for each, in the order of
    // ICON_SIZES, which the loop below relies on when it pairs them by index.
    const std::vector<Bytes> pieces =
        encode_icon_images({file, "logo.svg"}, ICON_SIZES, {}, testing::with_svg_helper());
    ASSERT_EQ(pieces.size(), ICON_SIZES.size());
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        // The width serves as the height too, because the icons are square. Given both,
        // rsvg-convert stretches the drawing to fit, so a viewBox of 100×50 fills the square as
        // well. It reads the same file, compressed or in UTF-16, as the code under test.
        const std::string n = std::to_string(ICON_SIZES[k].width);
        const RgbaImage expected =
            decoded_by("rsvg-convert -w " + n + " -h " + n + " -o {out} {in}", file);
        EXPECT_LE(largest_difference(decode_picture(pieces[k], "piece"), expected), 0) << n;
    }
}

// The cases vary how the size is stated, how the file is packed and what stands before the root
// element. In QuotesInTheSubset the rectangle takes its colour from an entity declared in the
// subset, so the subset has to be understood, not merely skipped.
INSTANTIATE_TEST_SUITE_P(
    Documents, SvgDrawing,
    ::testing::Values(SvgCase{"SizeInPixels",
                              "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>" +
                                  logo_body + "</svg>"},
                      SvgCase{"WideViewBoxIsStretched",
                              "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 100 50'>" +
                                  logo_body + "</svg>"},
                      SvgCase{"SizeInMillimetres",
                              "<svg xmlns='http://www.w3.org/2000/svg' width='30mm' height='20mm' "
                              "viewBox='0 0 100 100' preserveAspectRatio='none'>" +
                                  logo_body + "</svg>"},
                      SvgCase{"Svgz",
                              "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>" +
                                  logo_body + "</svg>",
                              SvgCase::Form::gzip},
                      SvgCase{"SvgzWithAPrologBeyond64KiB",
                              "<?xml version='1.0'?>\n" + long_comment +
                                  "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 100 100'>" +
                                  logo_body + "</svg>",
                              SvgCase::Form::gzip},
                      SvgCase{"Utf16",
                              "<?xml version='1.0' encoding='UTF-16'?>\n"
                              "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 100 100'>" +
                                  logo_body + "</svg>",
                              SvgCase::Form::utf16},
                      SvgCase{"QuotesInTheSubset",
                              "<!DOCTYPE svg [ <!-- the logo's colours --> <?note it's red?>\n"
                              "<!ENTITY red '#e33'> ]>\n"
                              "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 100 100'>"
                              "<rect width='60' height='60' fill='&red;'/>" +
                                  logo_body + "</svg>"}),
    [](const auto& info) { return info.param.name; });

// Resources load from the picture's own folder and below, never from elsewhere or the
// network, and not at all for a document given as bytes; from a folder anyone may read as from
// one only its owner may enter (as a temporary folder is), which a helper started as root
// reaches only as root (without capabilities).
TEST(SvgResources, LoadOnlyFromThePicturesOwnFolder) {
    testing::TemporaryFolder folder;
    fs::create_directory(folder / "logo");
    const RgbaImage red{2, 2,
                        Bytes{255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255}};
    testing::write_file(folder / "logo/inside.png", testing::write_rgba_png(red));
    testing::write_file(folder / "outside.png", testing::write_rgba_png(red));
    // Three images side by side, each 16 pixels wide, so that each source can be judged by the
    // alpha in its own column. Nothing else is drawn, and a refused image leaves its part
    // transparent.
    const std::string document =
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
        "width='48' height='16'>"
        "<image x='0' y='0' width='16' height='16' xlink:href='inside.png'/>"
        "<image x='16' y='0' width='16' height='16' xlink:href='../outside.png'/>"
        "<image x='32' y='0' width='16' height='16' xlink:href='http://127.0.0.1:9/a.png'/>"
        "</svg>";
    testing::write_file(folder / "logo/logo.svg", text_bytes(document));
    const IconSize size{48, 16};
    // Reads the alpha in row 8, half way down. Columns 8, 24 and 40 are the middles of the three
    // images, well away from edges where resampling could blur the answer.
    const auto alpha_at = [](const RgbaImage& image, std::uint32_t x) {
        return image.pixels[(8 * image.width + x) * 4 + 3];
    };

    for (const fs::perms mode : {fs::perms(0755), fs::perms(0700)}) {
        // The mode is set before each drawing: first open to all, then to the owner alone. Both
        // rounds must give the same three results.
        fs::permissions(folder / "logo", mode);
        // The path is passed here, not the bytes, which is how the picture gets a folder to load
        // from. The span makes a list of the single size, so the result has one element.
        const RgbaImage drawn =
            decode_picture(encode_icon_images(folder / "logo/logo.svg", std::span(&size, 1), {},
                                              testing::with_svg_helper())[0],
                           "icon");
        const int octal = static_cast<int>(mode);
        EXPECT_EQ(alpha_at(drawn, 8), 255) << "the image in the picture's folder, " << octal;
        EXPECT_EQ(alpha_at(drawn, 24), 0) << "the image outside it, " << octal;
        EXPECT_EQ(alpha_at(drawn, 40), 0) << "the image on the network, " << octal;
    }

    // The same document again, now as bytes with a bare name. Even the image that loaded before
    // must stay away, since the name alone does not lead to a folder.
    const RgbaImage from_bytes =
        decode_picture(encode_icon_images({text_bytes(document), "logo.svg"}, std::span(&size, 1),
                                          {}, testing::with_svg_helper())[0],
                       "icon");
    EXPECT_EQ(alpha_at(from_bytes, 8), 0) << "bytes alone have no folder";
}

// The folder is the real file's, links followed; a picture read through a name in /dev or
// /proc has none; and a device is never read, even from the folder.
TEST(SvgResources, TheFolderIsTheRealFilesAndNoDeviceIsRead) {
#ifdef _WIN32
    // Windows has no /dev, and wine makes a symbolic link a Linux link, which no Windows program
    // sees as one; a device name is refused by the helper's guard (guards_windows.cpp).
    GTEST_SKIP() << "symbolic links and /dev are Linux's";
#endif
    testing::TemporaryFolder folder;
    fs::create_directory(folder / "real");
    const RgbaImage red{1, 1, Bytes{255, 0, 0, 255}};
    testing::write_file(folder / "real/inside.png", testing::write_rgba_png(red));
    // A link inside the permitted folder that leads to a device without end. Its name passes the
    // folder rule, so it can only be refused by looking at what it points to.
    fs::create_symlink("/dev/zero", folder / "real/zero.png");
    const std::string document =
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
        "width='32' height='16'>"
        "<image x='0' y='0' width='16' height='16' xlink:href='inside.png'/>"
        "<image x='16' y='0' width='16' height='16' xlink:href='zero.png'/>"
        "</svg>";
    testing::write_file(folder / "real/logo.svg", text_bytes(document));
    // The link lies one level above the document, with no inside.png next to it. The image can
    // therefore appear only if the link is followed to the real file's folder.
    fs::create_symlink(folder / "real/logo.svg", folder / "link.svg");
    const IconSize size{32, 16};
    const auto alpha_at = [](const std::vector<Bytes>& pieces, std::uint32_t x) {
        const RgbaImage image = decode_picture(pieces[0], "icon");
        return image.pixels[(8 * image.width + x) * 4 + 3];
    };

    const std::vector<Bytes> through_link = encode_icon_images(
        folder / "link.svg", std::span(&size, 1), {}, testing::with_svg_helper());
    EXPECT_EQ(alpha_at(through_link, 8), 255) << "the image beside the real file";
    EXPECT_EQ(alpha_at(through_link, 24), 0) << "the device";

    // The third element gives the bytes a path as well as a name. As the path is in /dev, it must
    // count as no folder, so inside.png is not found.
    const std::vector<Bytes> through_dev =
        encode_icon_images({text_bytes(document), "/dev/stdin", "/dev/stdin"}, std::span(&size, 1),
                           {}, testing::with_svg_helper());
    EXPECT_EQ(alpha_at(through_dev, 8), 0) << "a name in /dev has no folder";
}
#endif

// ---------------------------------------------------------------------------------------------
// Padding a picture that is not square

const EncodeOptions padded = with<EncodeOptions>([](auto& o) { o.pad_to_square = true; });

TEST(PadToSquare, CentresARasterOnATransparentSquareBeforeResampling) {
    // One column short of the square puts the picture 0 pixels in, yet its rows are narrower.
    for (const auto& [width, height] :
         {std::pair{40u, 21u}, std::pair{15u, 40u}, std::pair{39u, 40u}}) {
        const RgbaImage picture = testing::random_picture(width, height, width);
        // The offsets round down, so an odd remainder goes to the right or the bottom: 15 columns
        // in 40 leave 12 on the left and 13 on the right, and 21 rows leave 9 above and 10 below.
        // For 39 columns, left is 0.
        const std::uint32_t side = 40, left = (side - width) / 2, top = (side - height) / 2;
        RgbaImage square{side, side, Bytes(side * side * 4, 0)};
        for (std::uint32_t y = 0; y < height; ++y) {
            std::copy_n(&picture.pixels[y * width * 4], width * 4,
                        &square.pixels[((y + top) * side + left) * 4]);
        }
        // The reference is padded at full size and then resampled. Padding the finished small
        // images instead would give other pixels along the picture's edges, and the exact
        // comparison would show it.
        const std::vector<RgbaImage> expected = resample_lanczos(square, ICON_SIZES);
        const std::vector<Bytes> pieces = encode_icon_images(
            {testing::write_rgba_png(picture), "wide.png"}, ICON_SIZES, {}, padded);
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            EXPECT_EQ(decode_picture(pieces[k], "piece").pixels, expected[k].pixels)
                << width << "×" << height << " at " << ICON_SIZES[k].width;
        }
    }
}

// A picture is turned upright before it is padded: the square is the upright picture's.
TEST(PadToSquare, PadsThePictureAsShown) {
    const RgbaImage upright = testing::random_picture(6, 11, 4);
    // Orientation 6 is one clockwise turn, and three of them equal one turn to the left. The
    // stored picture is thus 11×6, and the single turn its EXIF block asks for brings back the
    // 6×11 one.
    const RgbaImage stored = as_shown(as_shown(as_shown(upright, 6), 6), 6);  // turned back
    const Bytes exif = testing::exif_with_orientation(6, false);
    const Bytes turned = testing::with_png_chunk(testing::write_rgba_png(stored), "eXIf",
                                                 Bytes(exif.begin() + 6, exif.end()));
    // The order shows in the odd column. The upright 6×11 picture in a square of 11 has 2 empty
    // columns on the left and 3 on the right. Padding the stored one first would put 2 rows above
    // and 3 below, which after the turn become 3 on the left and 2 on the right.
    EXPECT_EQ(encode_icon_images({turned, "turned.png"}, ICON_SIZES, {}, padded),
              encode_icon_images({testing::write_rgba_png(upright), "upright.png"}, ICON_SIZES, {},
                                 padded));
}

#if VESKARO_HAVE_SVG
TEST(PadToSquare, DrawsAVectorIntoTheCentredPart) {
    const Bytes document = text_bytes(
        "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 20 10'>"
        "<rect width='20' height='10' fill='#08f'/></svg>");
    // At this size the 2:1 drawing takes 16×8 pixels, which leaves (16 - 8) / 2 = 4 empty rows
    // above and below. The edges fall exactly between pixel rows, so none is half covered.
    const IconSize size{16, 16};
    const RgbaImage drawn =
        decode_picture(encode_icon_images({document, "wide.svg"}, std::span(&size, 1), {},
                                          testing::with_svg_helper(padded))[0],
                       "icon");
    // Goes down column 8 and expects full alpha in rows 4 to 11 and none elsewhere. A drawing
    // stretched over the square, as happens without padding, would be opaque in row 0 already.
    for (std::uint32_t y = 0; y < 16; ++y) {
        const int alpha = drawn.pixels[(y * 16 + 8) * 4 + 3];
        EXPECT_EQ(alpha, y >= 4 && y < 12 ? 255 : 0) << "row " << y;
    }
}
#endif

}  // namespace
}  // namespace veskaro
