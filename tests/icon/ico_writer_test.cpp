/*
 * Checks the icon file writer by writing real files into temporary folders and reading their bytes
 * back. A parameterised test walks the header, the directory entries and the PNG streams with one
 * running offset, so a gap, an overlap or trailing bytes would show. The other tests pin exact
 * bytes for the five standard sizes, then cover mismatched input, replacing an existing file,
 * writing through a symbolic link and targets that must be refused. They share one helper that
 * makes a PNG stream for each size, and the expected bytes of a written file come from build_ico,
 * which returns the same content in memory.
 */
#include "icon/ico_writer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "icon/png_encoder.h"
#include "support/test_support.h"

namespace veskaro {
namespace {
namespace fs = std::filesystem;
using testing::read_file;
using testing::read_u16;
using testing::read_u32;
using testing::TemporaryFolder;

std::vector<Bytes> icon_data_pieces_for(const std::vector<IconSize>& sizes) {
    std::vector<Bytes> icon_data_pieces;
    // Widths cycle through 1, 2 and 3 and k seeds the content, so neighbouring streams differ and
    // a swapped pair would be noticed.
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        // Small pictures keep the streams short; the directory holds the sizes asked for.
        icon_data_pieces.push_back(encode_png(testing::random_picture(1 + k % 3, 2, k)));
    }
    return icon_data_pieces;
}

struct LayoutCase {
    std::string name;
    // GoogleTest finds this through argument-dependent lookup and prints the case name on failure
    // instead of a dump of the struct's bytes.
    friend void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }
    std::vector<IconSize> sizes;
};

class IcoLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(IcoLayout, HeaderDirectoryAndStreamsLieEndToEnd) {
    const std::vector<IconSize>& sizes = GetParam().sizes;
    const std::vector<Bytes> icon_data_pieces = icon_data_pieces_for(sizes);
    TemporaryFolder folder;
    const fs::path path = folder / "icon.ico";
    write_ico_file(path, sizes, icon_data_pieces);
    const Bytes file = read_file(path);

    EXPECT_EQ(read_u16(file, 0), 0u);
    EXPECT_EQ(read_u16(file, 2), 1u);
    EXPECT_EQ(read_u16(file, 4), sizes.size());

    // The first stream starts right after the 6-byte header and the 16-byte entries: 22 for one
    // size, 54 for four.
    std::size_t expected_offset = 6 + 16 * sizes.size();
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        SCOPED_TRACE("entry " + std::to_string(k));
        const std::size_t entry = 6 + 16 * k;
        // One byte can't hold 256 or more, so such a side is stored as 0: 255 stays 255, while 256
        // and 300 both become 0.
        EXPECT_EQ(file[entry + 0], sizes[k].width < 256 ? sizes[k].width : 0);
        EXPECT_EQ(file[entry + 1], sizes[k].height < 256 ? sizes[k].height : 0);
        EXPECT_EQ(file[entry + 2], 0);
        EXPECT_EQ(file[entry + 3], 0);
        EXPECT_EQ(read_u16(file, entry + 4), 1u);
        EXPECT_EQ(read_u16(file, entry + 6), 32u);
        EXPECT_EQ(read_u32(file, entry + 8), icon_data_pieces[k].size());
        EXPECT_EQ(read_u32(file, entry + 12), expected_offset);
        // Stops the test here if the stream would run past the end of the file, since the
        // comparison below would otherwise read out of bounds.
        ASSERT_LE(expected_offset + icon_data_pieces[k].size(), file.size());
        EXPECT_TRUE(std::equal(icon_data_pieces[k].begin(), icon_data_pieces[k].end(),
                               file.begin() + expected_offset));
        expected_offset += icon_data_pieces[k].size();
    }
    // After the last stream the offset must equal the file's length, so nothing may follow it.
    // With no sizes the loop is skipped and the file is just the 6-byte header.
    EXPECT_EQ(file.size(), expected_offset);
    EXPECT_EQ(file, build_ico(sizes, icon_data_pieces));
}

// The third case mixes sides on both limits: 300 by 255 is stored as 0 and 255, and 255 by 1000 as
// 255 and 0. Case names become test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    SizeTables, IcoLayout,
    ::testing::Values(LayoutCase{"IconSizes", {ICON_SIZES.begin(), ICON_SIZES.end()}},
                      LayoutCase{"OneSize", {{48, 48}}},
                      LayoutCase{"FromTwoFiftyFiveUp",
                                 {{255, 255}, {256, 256}, {300, 255}, {255, 1000}}},
                      LayoutCase{"NoSizes", {}}),
    [](const auto& info) { return info.param.name; });

TEST(IcoWriter, FiveSizeFileMatchesTheWorkedExample) {
    const std::vector<IconSize> sizes(ICON_SIZES.begin(), ICON_SIZES.end());
    const Bytes file = build_ico(sizes, icon_data_pieces_for(sizes));
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 6), (Bytes{0, 0, 1, 0, 5, 0}));
    // Bytes 14 to 17 are left out because they hold the stream's length, which depends on how the
    // PNG was compressed.
    EXPECT_EQ(Bytes(file.begin() + 6, file.begin() + 14), (Bytes{16, 16, 0, 0, 1, 0, 32, 0}));
    // 0x56 is 86, which is 6 + 16 * 5, and the first PNG signature is looked for at that same
    // offset.
    EXPECT_EQ(Bytes(file.begin() + 18, file.begin() + 22), (Bytes{0x56, 0, 0, 0}));
    EXPECT_TRUE(testing::begins_with_png_signature(std::span(file).subspan(86)));
}

TEST(IcoWriter, RefusesSizesAndPngStreamsOfDifferentCountsBeforeWriting) {
    TemporaryFolder folder;
    const fs::path path = folder / "icon.ico";
    const std::vector<IconSize> sizes{{16, 16}, {32, 32}};
    // Two sizes with one stream is a caller's mistake, hence std::invalid_argument and not
    // IconError.
    EXPECT_THROW(write_ico_file(path, sizes, icon_data_pieces_for({{16, 16}})),
                 std::invalid_argument);
    EXPECT_FALSE(fs::exists(path));
}

TEST(IcoWriter, ReplacesALongerFileCompletely) {
    TemporaryFolder folder;
    const fs::path path = folder / "icon.ico";
    // The old file is far longer than the new icon, so writing over it without cutting it short
    // would leave 0xAB bytes at the end.
    testing::write_file(path, Bytes(100000, 0xAB));
    const std::vector<IconSize> sizes{{16, 16}};
    const std::vector<Bytes> icon_data_pieces = icon_data_pieces_for(sizes);
    write_ico_file(path, sizes, icon_data_pieces);
    EXPECT_EQ(read_file(path), build_ico(sizes, icon_data_pieces));
    // A single entry in the folder shows that no temporary file stayed beside the icon.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(IcoWriter, ASymbolicLinkGetsItsLinkedFileReplaced) {
    TemporaryFolder folder;
    fs::create_directory(folder / "real");
    testing::write_file(folder / "real/icon.ico", Bytes{1, 2, 3});
    // Windows makes symbolic links only with a privilege or in developer mode, mingw's C++
    // library makes none at all, and wine 8 pretends to make them.
    std::error_code refused;
    // The link's target is relative, so it is resolved from the link's own folder, not from the
    // working directory.
    fs::create_symlink("real/icon.ico", folder / "link.ico", refused);
    if (refused || !fs::is_symlink(folder / "link.ico")) {
        GTEST_SKIP() << "this system made no symbolic link: " << refused.message();
    }
    const std::vector<IconSize> sizes{{16, 16}};
    const std::vector<Bytes> icon_data_pieces = icon_data_pieces_for(sizes);
    write_ico_file(folder / "link.ico", sizes, icon_data_pieces);
    // Replacing the link itself would also give a readable icon at this path, but would leave the
    // real file with its old three bytes.
    EXPECT_TRUE(fs::is_symlink(folder / "link.ico"));
    EXPECT_EQ(read_file(folder / "real/icon.ico"), build_ico(sizes, icon_data_pieces));
}

// Each refused target keeps what it had and leaves no temporary file behind.
TEST(IcoWriter, RefusedTargetsStayAsTheyWere) {
    TemporaryFolder folder;
    const std::vector<IconSize> sizes{{16, 16}};
    const std::vector<Bytes> icon_data_pieces = icon_data_pieces_for(sizes);

    EXPECT_THROW(write_ico_file(folder / "missing/icon.ico", sizes, icon_data_pieces), IconError);
    EXPECT_FALSE(fs::exists(folder / "missing"));

    fs::create_directory(folder / "folder.ico");
    EXPECT_THROW(write_ico_file(folder / "folder.ico", sizes, icon_data_pieces), IconError);
    EXPECT_TRUE(fs::is_directory(folder / "folder.ico"));

    const Bytes old_content{9, 8, 7};
    testing::write_file(folder / "readonly.ico", old_content);
    fs::permissions(folder / "readonly.ico", fs::perms::owner_read | fs::perms::group_read);
    // A try block instead of EXPECT_THROW, because the error's kind and the file name in its
    // message are checked too.
    try {
        write_ico_file(folder / "readonly.ico", sizes, icon_data_pieces);
        ADD_FAILURE() << "a read-only file was replaced";
    } catch (const IconError& error) {
        EXPECT_EQ(error.kind(), IconError::Kind::output_not_writable) << error.what();
        EXPECT_NE(std::string(error.what()).find("readonly.ico"), std::string::npos);
    }
    EXPECT_EQ(read_file(folder / "readonly.ico"), old_content);

    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        EXPECT_EQ(entry.path().extension(), ".ico") << entry.path();
        ++entries;
    }
    // Just folder.ico and readonly.ico remain; the failed write into the missing folder adds
    // nothing.
    EXPECT_EQ(entries, 2u);
}

}  // namespace
}  // namespace veskaro
