// A picture's memory need told from its header: what its source keeps whole, as each format's
// reader keeps it, counted from the header the library itself writes.
#include "icon/sources/memory_need.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#endif

#include <functional>
#include <ostream>

#include "icon/limits.h"
#include "icon/platform/platform.h"
#include "support/test_support.h"

namespace veskaro {
namespace {

std::uint64_t need_of(const Bytes& file, unsigned threads = 1) {
    const std::span<const std::uint8_t> start(file.data(),
                                              std::min(file.size(), memory_need_header_bytes));
    return memory_need(start, file.size(), threads);
}

// What a picture keeps beyond another of the same sides and format that its source streams: the
// difference of their needs, less that of their files.
std::int64_t kept_beyond(const Bytes& kept, const Bytes& streamed) {
    return static_cast<std::int64_t>(need_of(kept) - kept.size()) -
           static_cast<std::int64_t>(need_of(streamed) - streamed.size());
}

[[maybe_unused]] Bytes samples(std::uint32_t width, std::uint32_t height, int components) {
    Bytes bytes(std::size_t{width} * height * components);
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<std::uint8_t>(k * 7);
    return bytes;
}

struct KeptCase {
    const char* name;
    std::function<std::pair<Bytes, Bytes>()> pictures;  // one that keeps, one that streams
    std::uint64_t least;                                // what the reader keeps
    // How much more the estimate may be: a tenth, or beside a file of no picture, the resampler's
    // and what the reader may keep at most (a lossless WebP's working rows as large again).
    std::uint64_t slack = 0;
};

void PrintTo(const KeptCase& row, std::ostream* out) { *out << row.name; }

// In each row a picture its reader keeps whole, in part or in another form, beside the same
// picture streamed, or beside a file of no picture: the estimate is at least what the reader
// keeps and not much more.
std::vector<KeptCase> kept_cases() {
    const RgbaImage picture = testing::random_picture(640, 480, 3);
    const auto png = [picture](bool interlaced) {
        testing::PngLayout layout;
        layout.interlaced = interlaced;
        return testing::write_png(640, 480, layout, picture.pixels);
    };
    std::vector<KeptCase> cases = {
        {"InterlacedPngInItsPackedForm",
         [=] {
             return std::pair{png(true), png(false)};
         },
         640 * 480 * 4},
        {"PngTurnedByItsExifChunk",
         [=] {
             return std::pair{
                 testing::with_png_chunk(png(false), "eXIf", testing::exif_with_orientation(6)),
                 png(false)};
         },
         640 * 480 * 4},
    };
#if VESKARO_HAVE_JPEG
    const auto jpeg = [](int components, std::function<void(testing::JpegOptions&)> set) {
        testing::JpegOptions options;
        if (set) set(options);
        return testing::write_jpeg(640, 480, components, samples(640, 480, components), options);
    };
    const auto progressive = [](testing::JpegOptions& o) { o.progressive = true; };
    cases.push_back({"ProgressiveJpegAsSubsampledCoefficients",
                     [=] {
                         return std::pair{jpeg(3, progressive), jpeg(3, {})};
                     },
                     // 2 bytes a sample: luma whole, both chromas a quarter each
                     640 * 480 * 2 * 3 / 2});
    cases.push_back({"ProgressiveCmykJpegAsCoefficients",
                     [=] {
                         return std::pair{jpeg(4, progressive), jpeg(4, {})};
                     },
                     640 * 480 * 2 * 4});
    cases.push_back({"JpegTurnedByItsExif",
                     [=] {
                         return std::pair{jpeg(3,
                                               [](testing::JpegOptions& o) {
                                                   o.exif = testing::exif_with_orientation(8);
                                               }),
                                          jpeg(3, {})};
                     },
                     640 * 480 * 3});
#endif
#if VESKARO_HAVE_GIF
    // An interlaced GIF's indices, against a file of no picture.
    cases.push_back({"GifAsItsIndices",
                     [] {
                         testing::GifFrame frame{0, 0, 640, 480, Bytes(640 * 480, 1), -1, true};
                         return std::pair{
                             testing::write_gif(640, 480, {0, 0, 0, 255, 255, 255}, {frame}),
                             Bytes(10, 'x')};
                     },
                     640 * 480, std::uint64_t{2} << 20});
#endif
#if VESKARO_HAVE_WEBP
    cases.push_back({"WebpAsItsDecodedFrame",
                     [=] {
                         return std::pair{testing::write_webp(picture), Bytes(10, 'x')};
                     },
                     640 * 480 * 4, 640 * 480 * 4 + (std::uint64_t{2} << 20)});
#endif
    return cases;
}

class MemoryNeedKept : public ::testing::TestWithParam<KeptCase> {};

TEST_P(MemoryNeedKept, CountsWhatTheReaderKeeps) {
    const auto [kept, streamed] = GetParam().pictures();
    const std::int64_t beyond = kept_beyond(kept, streamed);
    const auto least = static_cast<std::int64_t>(GetParam().least);
    EXPECT_GE(beyond, least);
    const auto slack = static_cast<std::int64_t>(GetParam().slack);
    EXPECT_LE(beyond, least + (slack != 0 ? slack : least / 10));
}

INSTANTIATE_TEST_SUITE_P(Formats, MemoryNeedKept, ::testing::ValuesIn(kept_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MemoryNeed, CountsTheFileAndEveryThread) {
    const Bytes png = testing::write_rgba_png(testing::random_picture(64, 64, 1));
    // A picture file held whole, whatever of it the header describes.
    const std::span<const std::uint8_t> start(png);
    EXPECT_EQ(memory_need(start, png.size() + 1'000'000, 1), need_of(png) + 1'000'000);
    // A thread holds at least its stack.
    EXPECT_GE(need_of(png, 5) - need_of(png, 1), 4 * (std::uint64_t{8} << 20));
    EXPECT_GE(need_of(png), least_memory_need());
    // No picture: the job refuses it once read, and holds nothing more.
    const Bytes text(5000, 'x');
    EXPECT_EQ(need_of(text), text.size() + least_memory_need());
}

#if VESKARO_HAVE_JPEG
// A JPEG whose frame header comes after more than the start looked at (behind a large colour
// profile), and one cut off before it, count as the most a source may hold.
TEST(MemoryNeed, CountsAPictureWhoseHeaderIsNotSeenAsTheLargest) {
    testing::JpegOptions options;
    options.icc_profile = Bytes(memory_need_header_bytes + 1000, 7);
    const Bytes behind = testing::write_jpeg(16, 16, 3, samples(16, 16, 3), options);
    const Bytes whole = testing::write_jpeg(16, 16, 3, samples(16, 16, 3));
    const Bytes cut(whole.begin(), whole.begin() + 4);
    for (const Bytes& jpeg : {behind, cut}) {
        EXPECT_GE(need_of(jpeg), jpeg.size() + least_memory_need() + limits::whole_picture_bytes);
    }
    EXPECT_LT(need_of(whole), least_memory_need() + (std::uint64_t{4} << 20));
}
#endif

// What the system leaves is told on every system, and is what a set's budget comes from.
TEST(MemoryRoom, IsToldOnEverySystem) {
    const std::optional<std::uint64_t> room = platform::memory_room();
    ASSERT_TRUE(room.has_value());
    EXPECT_GT(*room, least_memory_need());
}

#ifndef _WIN32
// Under an address-space limit, the room is what the limit leaves beyond the address space the
// process holds.
TEST(MemoryRoom, IsWhatTheAddressSpaceLimitLeaves) {
    constexpr std::uint64_t left = std::uint64_t{256} << 20;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::uint64_t pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const std::uint64_t held = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
        const rlimit limit{held + left, held + left};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
        const std::optional<std::uint64_t> room = platform::memory_room();
        _exit(room && *room <= left && *room > left - (std::uint64_t{16} << 20) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the room is not what the limit leaves";
}
#endif

}  // namespace
}  // namespace veskaro
