// veskaro-cli end to end: the built program, run as a script would.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "icon/png_codec.h"
#include "icon/sources/formats.h"
#include "support/test_support.h"

namespace veskaro {
namespace {
namespace fs = std::filesystem;
using testing::read_file;
using testing::TemporaryFolder;

std::string shell_quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

struct Outcome {
    int exit_code;
    std::string out, err;
};

Outcome run_cli(const fs::path& folder, const std::vector<std::string>& args) {
    std::string command = "cd ";
    command += shell_quoted(folder.string()) + " && " + VESKARO_CLI;
    for (const std::string& arg : args) {
        command += " ";
        command += shell_quoted(arg);
    }
    command += " >.stdout 2>.stderr";
    const int status = std::system(command.c_str());
    Outcome outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, {}, {}};
    const Bytes out = read_file(folder / ".stdout"), err = read_file(folder / ".stderr");
    outcome.out.assign(out.begin(), out.end());
    outcome.err.assign(err.begin(), err.end());
    fs::remove(folder / ".stdout");
    fs::remove(folder / ".stderr");
    return outcome;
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
    const Outcome outcome = run_cli(folder.path(), {"源 文件/我的 图标.png"});
    ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
    const Bytes icon = read_file(folder / "我的 图标.ico");
    ASSERT_GT(icon.size(), 86u);
    EXPECT_EQ(testing::read_u16(icon, 4), 5u);
    EXPECT_EQ(outcome.out, "已生成 我的 图标.ico：16×16、32×32、48×48、64×64、128×128，共 " +
                               std::to_string(icon.size()) + " 字节\n");
    EXPECT_EQ(outcome.err, "");
}

TEST_F(Cli, TakesAnOutputPathAndOtherSizes) {
    const Outcome outcome =
        run_cli(folder.path(), {"--sizes", "24,256,1", "源 文件/我的 图标.png", "out/x.ico"});
    EXPECT_EQ(outcome.exit_code, 1) << "the folder out does not exist";
    EXPECT_FALSE(fs::exists(folder / "out"));

    fs::create_directory(folder / "out");
    const Outcome again =
        run_cli(folder.path(), {"源 文件/我的 图标.png", "out/x.ico", "--sizes=24,256,1"});
    ASSERT_EQ(again.exit_code, 0) << again.err;
    const Bytes icon = read_file(folder / "out/x.ico");
    EXPECT_EQ(testing::read_u16(icon, 4), 3u);
    EXPECT_EQ(icon[6], 24);
    EXPECT_EQ(icon[6 + 16], 0);
    EXPECT_EQ(icon[6 + 32], 1);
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
    };
    for (const auto& args : cases) {
        const Outcome outcome = run_cli(folder.path(), args);
        EXPECT_EQ(outcome.exit_code, 2) << ::testing::PrintToString(args);
        EXPECT_NE(outcome.err.find("用法"), std::string::npos);
        EXPECT_EQ(file_count(folder.path()), 1u);
    }
}

TEST_F(Cli, FailuresExitWithOneAndLeaveTheOutputAlone) {
    testing::write_file(folder / "notes.png", Bytes(30, 'n'));
    testing::write_file(folder / "keep.ico", Bytes{1, 2, 3});

    const Outcome foreign = run_cli(folder.path(), {"notes.png", "keep.ico"});
    EXPECT_EQ(foreign.exit_code, 1);
    EXPECT_NE(foreign.err.find("“notes.png”"), std::string::npos) << foreign.err;
    EXPECT_EQ(foreign.out, "");
    EXPECT_EQ(read_file(folder / "keep.ico"), (Bytes{1, 2, 3}));

    const Outcome missing = run_cli(folder.path(), {"nowhere.png"});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.err.find("不存在"), std::string::npos) << missing.err;
    EXPECT_FALSE(fs::exists(folder / "nowhere.ico"));
}

// The first image of an icon, read back.
RgbaImage first_image(const Bytes& icon) {
    const std::size_t length = testing::read_u32(icon, 6 + 8), at = testing::read_u32(icon, 6 + 12);
    return decode_png(std::span(icon).subspan(at, length), "icon");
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
    const Outcome help = run_cli(folder.path(), {"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("--sizes"), std::string::npos);
    EXPECT_NE(help.out.find("--pad"), std::string::npos);
    EXPECT_NE(help.out.find(readable_format_names("、")), std::string::npos) << help.out;
    const Outcome version = run_cli(folder.path(), {"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, "veskaro-cli 2.0\n");
}

}  // namespace
}  // namespace veskaro
