// veskaro-cli end to end: the built program, run as a script would.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "icon/file_io.h"
#include "icon/sources/formats.h"
#include "icon/sources/picture_source.h"
#include "support/process.h"
#include "support/test_support.h"

namespace veskaro {
namespace {
namespace fs = std::filesystem;
using testing::ProgramOutcome;
using testing::read_file;
using testing::TemporaryFolder;

ProgramOutcome run_cli(const fs::path& folder, const std::vector<std::string>& args) {
    return testing::run_program(path_from_utf8(VESKARO_CLI), args, folder);
}

std::size_t file_count(const fs::path& folder) {
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
}

class Cli : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directory(folder / "源 文件");
        testing::write_file(folder / "源 文件/我的 图标.png",
                            testing::write_rgba_png(testing::random_picture(90, 60, 1, 5)));
    }
    TemporaryFolder folder;
};

TEST_F(Cli, WritesTheFiveSizesBesideTheCurrentFolderByDefault) {
    const ProgramOutcome outcome = run_cli(folder.path(), {"源 文件/我的 图标.png"});
    ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
    const Bytes icon = read_file(folder / "我的 图标.ico");
    ASSERT_GT(icon.size(), 86u);
    EXPECT_EQ(testing::read_u16(icon, 4), 5u);
    EXPECT_EQ(outcome.out, "已生成 我的 图标.ico：16×16、32×32、48×48、64×64、128×128，共 " +
                               std::to_string(icon.size()) + " 字节\n");
    EXPECT_EQ(outcome.err, "");
}

TEST_F(Cli, TakesAnOutputPathAndOtherSizes) {
    const ProgramOutcome outcome =
        run_cli(folder.path(), {"--sizes", "24,256,1", "源 文件/我的 图标.png", "out/x.ico"});
    EXPECT_EQ(outcome.exit_code, 1) << "the folder out does not exist";
    EXPECT_FALSE(fs::exists(folder / "out"));

    fs::create_directory(folder / "out");
    const ProgramOutcome again =
        run_cli(folder.path(), {"源 文件/我的 图标.png", "out/x.ico", "--sizes=24,256,1"});
    ASSERT_EQ(again.exit_code, 0) << again.err;
    const Bytes icon = read_file(folder / "out/x.ico");
    EXPECT_EQ(testing::read_u16(icon, 4), 3u);
    EXPECT_EQ(icon[6], 24);
    EXPECT_EQ(icon[6 + 16], 0);
    EXPECT_EQ(icon[6 + 32], 1);
}

// Names arrive whole as arguments: Chinese, blanks, an emoji (in no ANSI code page, so Windows
// must pass the UTF-16 command line on) and characters that quoting must get right.
TEST_F(Cli, TakesNamesWithAnyCharacters) {
    struct NameCase {
        std::string source, output;  // an empty output: the name proposed from the source
        std::string written;
    };
    const NameCase cases[] = {
        {"源 文件/我的 图标.png", "输出 文件.ico", "输出 文件.ico"},
        {"表情 😀.png", "", "表情 😀.ico"},
        {"a'b  c&d %e%.png", "源 文件/f'g^!.ico", "源 文件/f'g^!.ico"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.source + " -> " + c.written);
        testing::write_file(folder / c.source,
                            testing::write_rgba_png(testing::random_picture(9, 7, 2)));
        std::vector<std::string> args{c.source};
        if (!c.output.empty()) args.push_back(c.output);
        const ProgramOutcome outcome = run_cli(folder.path(), args);
        EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
        EXPECT_EQ(testing::read_u16(read_file(folder / c.written), 4), 5u);
        EXPECT_EQ(outcome.out.substr(0, outcome.out.find("：")), "已生成 " + c.written);
    }
}

TEST_F(Cli, WrongUsageExitsWithTwoAndWritesNothing) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--sizes", "0", "源 文件/我的 图标.png"},
        {"--sizes", "257", "源 文件/我的 图标.png"},
        {"--sizes", "16,,32", "源 文件/我的 图标.png"},
        {"--sizes", "16x16", "源 文件/我的 图标.png"},
        {"源 文件/我的 图标.png", "--sizes"},
        {"--frobnicate", "源 文件/我的 图标.png"},
        {"a.png", "b.ico", "c.ico"},
        {"-"},
    };
    for (const auto& args : cases) {
        const ProgramOutcome outcome = run_cli(folder.path(), args);
        EXPECT_EQ(outcome.exit_code, 2) << ::testing::PrintToString(args);
        EXPECT_NE(outcome.err.find("用法"), std::string::npos);
        EXPECT_EQ(file_count(folder.path()), 1u);
    }
}

// An unknown option is named as it was typed, quotes and backslashes included.
TEST_F(Cli, NamesAnUnknownOptionExactly) {
    for (const std::string option : {"--x\"y", "--\\\"", "--a b\\", "--a\\\\b", "--😀"}) {
        const ProgramOutcome outcome = run_cli(folder.path(), {option});
        EXPECT_EQ(outcome.exit_code, 2);
        EXPECT_NE(outcome.err.find("未知选项“" + option + "”"), std::string::npos) << outcome.err;
    }
}

TEST_F(Cli, FailuresExitWithOneAndLeaveTheOutputAlone) {
    testing::write_file(folder / "notes.png", Bytes(30, 'n'));
    testing::write_file(folder / "keep.ico", Bytes{1, 2, 3});

    const ProgramOutcome foreign = run_cli(folder.path(), {"notes.png", "keep.ico"});
    EXPECT_EQ(foreign.exit_code, 1);
    EXPECT_NE(foreign.err.find("“notes.png”"), std::string::npos) << foreign.err;
    EXPECT_EQ(foreign.out, "");
    EXPECT_EQ(read_file(folder / "keep.ico"), (Bytes{1, 2, 3}));

    const ProgramOutcome missing = run_cli(folder.path(), {"nowhere.png"});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.err.find("不存在"), std::string::npos) << missing.err;
    EXPECT_FALSE(fs::exists(folder / "nowhere.ico"));
}

// The first image of an icon, read back.
RgbaImage first_image(const Bytes& icon) {
    const std::size_t length = testing::read_u32(icon, 6 + 8), at = testing::read_u32(icon, 6 + 12);
    return decode_picture(std::span(icon).subspan(at, length), "icon");
}

TEST_F(Cli, PadsAPictureThatIsNotSquareWhenAsked) {
    testing::write_file(folder / "wide.png",
                        testing::write_rgba_png(RgbaImage{4, 2, Bytes(4 * 2 * 4, 255)}));
    ASSERT_EQ(run_cli(folder.path(), {"wide.png", "stretched.ico", "--sizes", "16"}).exit_code, 0);
    ASSERT_EQ(
        run_cli(folder.path(), {"--pad", "wide.png", "padded.ico", "--sizes", "16"}).exit_code, 0);
    const RgbaImage stretched = first_image(read_file(folder / "stretched.ico"));
    const RgbaImage padded = first_image(read_file(folder / "padded.ico"));
    const auto alpha = [](const RgbaImage& image, std::uint32_t y) {
        return image.pixels[(y * image.width + 8) * 4 + 3];
    };
    EXPECT_EQ(alpha(stretched, 0), 255);
    EXPECT_EQ(alpha(padded, 0), 0);
    EXPECT_EQ(alpha(padded, 8), 255);
}

TEST_F(Cli, AnswersHelpAndVersion) {
    const ProgramOutcome help = run_cli(folder.path(), {"-h"});
    EXPECT_EQ(help.exit_code, 0);
    for (const std::string& part :
         {std::string("--sizes"), std::string("--pad"), std::string("-h, --help"),
          std::string("不会自动添加 .ico"), std::string("写 - 表示从标准输入"),
          std::string("写 - 表示写到标准输出"), readable_format_names("、")}) {
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    }
    const ProgramOutcome version = run_cli(folder.path(), {"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, "veskaro-cli 2.0\n");
}

TEST_F(Cli, RefusesAnOutputThatIsTheSourceItself) {
    const std::string source = "源 文件/我的 图标.png";
    const Bytes picture = read_file(folder / source);
    fs::create_hard_link(folder / source, folder / "hard.ico");
    testing::write_file(folder / "x.ico", picture);
    std::vector<std::vector<std::string>> cases = {
        {source, source}, {source, "./源 文件/../" + source}, {source, "hard.ico"}, {"x.ico"}};
#ifndef _WIN32
    fs::create_symlink("源 文件/我的 图标.png", folder / "symbolic.ico");
    cases.push_back({source, "symbolic.ico"});
#endif
    for (const auto& args : cases) {
        const ProgramOutcome outcome = run_cli(folder.path(), args);
        EXPECT_EQ(outcome.exit_code, 1) << ::testing::PrintToString(args);
        EXPECT_NE(outcome.err.find("本身"), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out, "");
    }
    EXPECT_EQ(read_file(folder / source), picture);
    EXPECT_EQ(read_file(folder / "x.ico"), picture);
}

TEST_F(Cli, WritesTheIconAloneToStandardOutputForDash) {
    const ProgramOutcome to_file = run_cli(folder.path(), {"源 文件/我的 图标.png", "file.ico"});
    ASSERT_EQ(to_file.exit_code, 0) << to_file.err;
    const Bytes icon = read_file(folder / "file.ico");

    const ProgramOutcome to_output = run_cli(folder.path(), {"源 文件/我的 图标.png", "-"});
    ASSERT_EQ(to_output.exit_code, 0) << to_output.err;
    EXPECT_EQ(Bytes(to_output.out.begin(), to_output.out.end()), icon);
    EXPECT_EQ(to_output.err, "已把图标写到标准输出：16×16、32×32、48×48、64×64、128×128，共 " +
                                 std::to_string(icon.size()) + " 字节\n");
    EXPECT_FALSE(fs::exists(folder / "-"));
}

}  // namespace
}  // namespace veskaro
