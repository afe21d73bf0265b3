// veskaro-cli end to end: the built program, run as a script would.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <tuple>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "icon/ico_writer.h"
#include "icon/naming.h"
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

// The folder handed on is what the relative names in the arguments are resolved against, both here
// and in the messages the tests compare. `input` becomes the program's standard input and is left
// empty except where a picture is given as "-".
ProgramOutcome run_cli(const fs::path& folder, const std::vector<std::string>& args,
                       const std::string& input = {}) {
    return testing::run_program(path_from_utf8(VESKARO_CLI), args, folder, input);
}

// Counts the direct entries, subfolders included, without going into them. A fresh fixture folder
// therefore counts 1, for "源 文件" alone, and a test that expects nothing written compares with
// that. A folder that does not exist makes the iterator throw.
std::size_t file_count(const fs::path& folder) {
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
}

// GoogleTest builds a new fixture object for each test, so each gets its own temporary folder, and
// names such as "wide.png" or "x.ico" can be used again without one test seeing another's files.
class Cli : public ::testing::Test {
  protected:
    // The picture lies one folder down, so an icon made beside the current folder can be told from
    // one made beside its source. Its name has Chinese characters and a blank, so even the
    // simplest test passes both through the command line.
    void SetUp() override {
        fs::create_directory(folder / "源 文件");
        // Square and as large as the largest size: nothing to note.
        testing::write_file(folder / "源 文件/我的 图标.png",
                            testing::write_rgba_png(testing::random_picture(128, 128, 1, 5)));
    }
    TemporaryFolder folder;
};

TEST_F(Cli, WritesTheFiveSizesBesideTheCurrentFolderByDefault) {
    const ProgramOutcome outcome = run_cli(folder.path(), {"源 文件/我的 图标.png"});
    ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
    // The source is in "源 文件", but the proposed name is looked for at the top: only the file name
    // of the source is kept, with its extension replaced.
    const Bytes icon = read_file(folder / "我的 图标.ico");
    // Five entries take 6 + 5 × 16 = 86 bytes of header and directory, so a larger file has image
    // data after them. This must hold before the count is read at byte 4.
    ASSERT_GT(icon.size(), 86u);
    EXPECT_EQ(testing::read_u16(icon, 4), 5u);
    EXPECT_EQ(outcome.out, "已生成 我的 图标.ico：16×16、32×32、48×48、64×64、128×128，共 " +
                               std::to_string(icon.size()) + " 字节\n");
    EXPECT_EQ(outcome.err, "");
}

TEST_F(Cli, TakesAnOutputPathAndOtherSizes) {
    // The option comes first here with its value as a separate argument; the second run puts it
    // last and joins the value with "=". Both spellings and both places have to be accepted.
    const ProgramOutcome outcome =
        run_cli(folder.path(), {"--sizes", "24,256,1", "源 文件/我的 图标.png", "out/x.ico"});
    EXPECT_EQ(outcome.exit_code, 1) << "the folder out does not exist";
    // A missing output folder is an error and is not created on the way.
    EXPECT_FALSE(fs::exists(folder / "out"));

    fs::create_directory(folder / "out");
    const ProgramOutcome again =
        run_cli(folder.path(), {"源 文件/我的 图标.png", "out/x.ico", "--sizes=24,256,1"});
    ASSERT_EQ(again.exit_code, 0) << again.err;
    const Bytes icon = read_file(folder / "out/x.ico");
    EXPECT_EQ(testing::read_u16(icon, 4), 3u);
    // Directory entries of 16 bytes follow the 6-byte header, and the first byte of each is the
    // width. The sizes keep the order given, 24, 256, 1, and are not sorted. 256 does not fit into
    // a byte, so the format writes it as 0.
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
    // The first case names its output, the second leaves the name to the program, and the third
    // has a quote, two blanks in a row and characters that command shells treat specially. Any
    // splitting, expansion or joining of blanks would change the name of the file written.
    const NameCase cases[] = {
        {"源 文件/我的 图标.png", "输出 文件.ico", "输出 文件.ico"},
        {"表情 😀.png", "", "表情 😀.ico"},
        {"a'b  c&d %e%.png", "源 文件/f'g^!.ico", "源 文件/f'g^!.ico"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.source + " -> " + c.written);
        // At 9×7 the picture is neither square nor large enough, so notes appear on standard
        // error. That is why only the exit code, the file and standard output are checked.
        testing::write_file(folder / c.source,
                            testing::write_rgba_png(testing::random_picture(9, 7, 2)));
        std::vector<std::string> args{c.source};
        // An empty output is left out of the arguments altogether. Passed as an empty string it
        // would be a second name, and no name would be proposed.
        if (!c.output.empty()) args.push_back(c.output);
        const ProgramOutcome outcome = run_cli(folder.path(), args);
        EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
        EXPECT_EQ(testing::read_u16(read_file(folder / c.written), 4), 5u);
        // Cuts the summary at its first full-width colon, leaving the part that names the file.
        // Without a colon `find` gives npos and the whole text is compared, which fails the check
        // instead of throwing.
        EXPECT_EQ(outcome.out.substr(0, outcome.out.find("：")), "已生成 " + c.written);
    }
}

// Every mistake is told before any work, in Chinese, with what to write instead.
TEST_F(Cli, WrongUsageExitsWithTwoAndWritesNothing) {
    const std::string source = "源 文件/我的 图标.png";
    std::string sizes_65;
    // Builds "1,2,...,65": each size is valid and different, so the only thing wrong with the list
    // is that it is one longer than the limit of 64. The last comma has to go, since an empty size
    // is an error of its own, as in "16,,32".
    for (int side = 1; side <= 65; ++side) sizes_65 += std::to_string(side) + ",";
    sizes_65.pop_back();
    // Each message is a part to be found in the output, so some stop early where another case
    // already has the full wording. The files a.png, b.png, b.ico and c.ico are never made: exit
    // code 2 instead of 1 shows that the arguments are judged before a file is looked for.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "缺少源图片"},
        {{"--sizes", "0", source}, "尺寸 0×0 无效：宽和高都必须是 1 到 256 像素"},
        {{"--sizes", "257", source}, "尺寸 257×257 无效"},
        {{"--sizes", "16,,32", source}, "尺寸“”无效"},
        {{"--sizes", "16x16", source}, "尺寸“16x16”无效"},
        {{"--sizes", "huge", source},
         "尺寸“huge”无效：每个尺寸必须是 1 到 256 的整数，或者是 standard、with-256、windows 之一"},
        {{"--sizes", "16,32,16", source}, "尺寸 16×16 出现了不止一次：每个尺寸只能出现一次"},
        {{"--sizes", sizes_65, source}, "尺寸太多：一个图标最多 64 个尺寸"},
        {{source, "--sizes"}, "--sizes 后面缺少尺寸列表"},
        {{"--frobnicate", source}, "未知选项“--frobnicate”"},
        {{"a.png", "b.ico", "c.ico"}, "参数太多（要一次转换多张图片，请用 -d 输出文件夹）"},
        {{"-"}, "从标准输入读取图片时必须给出输出文件"},
        {{"--picture-for", "20=a.png", source},
         "为 20×20 准备的图片“a.png”用不上：20×20 不在要生成的尺寸（16×16、32×32、48×48、64×64、"
         "128×128）中"},
        {{"--picture-for", "16", source}, "--picture-for 的值“16”无效：应写成 尺寸=图片"},
        {{"--picture-for", "x=a.png", source}, "--picture-for 的值“x=a.png”无效"},
        {{"--picture-for", "16=", source}, "--picture-for 的值“16=”无效"},
        {{"--picture-for", "16=-", source}, "--picture-for 的图片不能从标准输入读取"},
        {{"--picture-for", "16=a.png", "--picture-for=16=b.png", source},
         "为 16×16 给出了不止一张图片（“a.png”和“b.png”）：每个尺寸只能用一张"},
        {{"-d"}, "-d 后面缺少值"},
        {{"-d", "out"}, "缺少源图片"},
        {{"-d", ".", "-"}, "使用 -d 时不能从标准输入读取图片"},
        {{"-d", ".", "--picture-for", "16=a.png", source}, "--picture-for 不能和 -d 一起使用"},
        {{"-j", "2", source}, "-j 只能和 -d 一起使用"},
        {{"--output-dir=.", "-j", "0", source}, "同时处理的图片数“0”无效：必须是 1 到 256 的整数"},
        {{"-d", ".", "-jx", source}, "同时处理的图片数“x”无效"},
        {{"--layout", "bmp", source}, "布局“bmp”无效：必须是 png 或 classic"},
        {{source, "--layout"}, "--layout 后面缺少值"},
    };
    for (const auto& [args, message] : cases) {
        const ProgramOutcome outcome = run_cli(folder.path(), args);
        EXPECT_EQ(outcome.exit_code, 2) << ::testing::PrintToString(args);
        // The program's name is joined to the message in the search, so the message has to come
        // directly after it and not somewhere in the usage text.
        EXPECT_NE(outcome.err.find("veskaro-cli：" + message), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find("用法"), std::string::npos);
        // Checked after each case, so an icon written by one of them is reported with that case.
        // It counts the top folder, where the cases with "-d ." and those without an output name
        // would write.
        EXPECT_EQ(file_count(folder.path()), 1u);
    }
}

// The sets by name, and lists written as people write them.
TEST_F(Cli, TakesSetsOfSizesByNameAndListsWithBlanks) {
    // The second part holds the size bytes expected in the directory, in order. The 0 at the end
    // of two lists stands for 256.
    const std::vector<std::pair<std::vector<std::string>, std::vector<int>>> cases = {
        {{"--sizes", "16, 32 ,  48"}, {16, 32, 48}},
        {{"--sizes=with-256"}, {16, 32, 48, 64, 128, 0}},
        {{"--sizes", "windows"}, {16, 20, 24, 32, 40, 48, 64, 96, 128, 0}},
        {{"--sizes", "standard"}, {16, 32, 48, 64, 128}},
    };
    for (const auto& [options, directory] : cases) {
        std::vector<std::string> args{"源 文件/我的 图标.png", "set.ico"};
        // The options follow both names. The same set.ico is written in each round, which needs no
        // --force because the file already there is an icon.
        args.insert(args.end(), options.begin(), options.end());
        const ProgramOutcome outcome = run_cli(folder.path(), args);
        ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
        const Bytes icon = read_file(folder / "set.ico");
        // The count must match before the loop, which takes its indices from the expected list and
        // would otherwise read past a shorter directory.
        ASSERT_EQ(testing::read_u16(icon, 4), directory.size());
        for (std::size_t k = 0; k < directory.size(); ++k) {
            // Entry k starts at 6 + 16k, with the width in its first byte and the height in its
            // second. For with-256, k = 5 gives byte 86, which must be 0. Both bytes are compared
            // with one number since the sizes are square.
            EXPECT_EQ(icon[6 + 16 * k], directory[k]) << args[3];
            EXPECT_EQ(icon[6 + 16 * k + 1], directory[k]) << args[3];
        }
    }
}

// An unknown option is named as it was typed, quotes and backslashes included.
TEST_F(Cli, NamesAnUnknownOptionExactly) {
    // Each option has to survive the quoting of the command line and come back in the message
    // unchanged. "--a b\" is the awkward one on Windows: the blank calls for quotes, and the
    // backslash at its end would then escape the closing quote unless it is doubled.
    for (const std::string option : {"--x\"y", "--\\\"", "--a b\\", "--a\\\\b", "--😀"}) {
        const ProgramOutcome outcome = run_cli(folder.path(), {option});
        EXPECT_EQ(outcome.exit_code, 2);
        // No source is given either, yet the message has to be about the option.
        EXPECT_NE(outcome.err.find("未知选项“" + option + "”"), std::string::npos) << outcome.err;
    }
}

// A mistyped option is answered with the one meant, when one is close; the options are the
// help's, so every option it lists is found from a slip of one letter.
TEST_F(Cli, SuggestsTheNearestOptionOnlyWhenOneIsClose) {
    // An empty second part means that no option may be suggested. Closeness is not only a matter
    // of wrong letters: "--out" lacks seven characters of "--output-dir" and is still matched as
    // its beginning, while "--s", though it begins "--sizes", must get no suggestion.
    const std::pair<std::string, std::string> cases[] = {
        {"--szes", "--sizes"},
        {"--size=16", "--sizes"},
        {"-sizes", "--sizes"},
        {"--Pad", "--pad"},
        {"--pda", "--pad"},
        {"--verison", "--version"},
        {"--jbos", "--jobs"},
        {"--d", "-d"},
        {"--outptu-dir", "--output-dir"},
        {"--out", "--output-dir"},
        {"--pic=16=a.png", "--picture-for"},
        {"--frobnicate", ""},
        {"-x", ""},
        {"--s", ""},
        {"--pa", "--pad"},
        {"--sighs", ""},
    };
    for (const auto& [typed, meant] : cases) {
        const ProgramOutcome outcome = run_cli(folder.path(), {typed, "源 文件/我的 图标.png"});
        EXPECT_EQ(outcome.exit_code, 2);
        // Takes the first line alone, as the usage follows it, and compares it whole. A suggestion
        // where none is expected would make the line longer and fail. The option is repeated with
        // its value, as in "--size=16".
        EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n')),
                  "veskaro-cli：未知选项“" + typed + "”" +
                      (meant.empty() ? "" : "，是不是要用 " + meant + "？"));
    }

    const std::string help = run_cli(folder.path(), {"--help"}).out;
    std::size_t listed = 0;
    // Finds help lines that begin with two blanks and a long option. `at` is the line feed, so the
    // option starts at `at + 3` and ends before the next blank or line feed: "  --picture-for
    // 尺寸=图片" gives "--picture-for". A line that begins with a short option, such as "  -h,
    // --help", does not match. Searching on from `at + 1` keeps the same line from being found
    // again.
    for (std::size_t at = help.find("\n  --"); at != std::string::npos;
         at = help.find("\n  --", at + 1)) {
        const std::string option = help.substr(at + 3, help.find_first_of(" \n", at + 3) - at - 3);
        // One letter too many makes the option unknown, so the run ends in the message that
        // carries the suggestion.
        const ProgramOutcome outcome = run_cli(folder.path(), {option + "x"});
        EXPECT_NE(outcome.err.find("是不是要用 " + option + "？"), std::string::npos)
            << outcome.err;
        ++listed;
    }
    // Without this the loop could find nothing, after a change in the layout of the help, and the
    // test would pass having checked no option.
    EXPECT_GE(listed, 5u) << help;
}

// A folder where a picture or an icon file is meant: -d is what makes many icons, or puts them
// into a folder.
TEST_F(Cli, PointsAFolderGivenForAFileToTheOutputFolderOption) {
    // The messages are compared whole. The first line says what is wrong with the name, the second
    // which form of the command does what was probably meant.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"源 文件"},
         "无法读取图片文件“源 文件”：这是一个文件夹，不是文件\n"
         "（要一次转换文件夹里的图片，请用 -d 并列出图片：veskaro-cli -d 输出文件夹 图片...）\n"},
        {{"源 文件/我的 图标.png", "源 文件"},
         "无法写入图标文件“源 文件”：这是一个文件夹\n"
         "（要把图标写进这个文件夹，请用 -d：veskaro-cli -d 文件夹 源图片）\n"},
    };
    for (const auto& [args, err] : cases) {
        const ProgramOutcome outcome = run_cli(folder.path(), args);
        EXPECT_EQ(outcome.exit_code, 1);
        EXPECT_EQ(outcome.err, err);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(file_count(folder.path()), 1u);
        // The folder named as output must not have received an icon either; it still holds the
        // picture alone.
        EXPECT_EQ(file_count(folder / "源 文件"), 1u);
    }

    // With -d already, the folder's pictures are what to list.
    const ProgramOutcome set = run_cli(folder.path(), {"-d", ".", "源 文件"});
    EXPECT_EQ(set.exit_code, 1);
    // A set with a failure puts its count on standard error, between the failure itself and the
    // hint. When all icons are made, the count goes to standard output instead.
    EXPECT_EQ(set.err,
              "无法读取图片文件“源 文件”：这是一个文件夹，不是文件\n"
              "共 1 张图片：0 张已生成图标，1 张失败\n"
              "（-d 要的是图片，不是文件夹：请列出文件夹里的图片，例如 文件夹/*.png）\n");
}

// What the picture gives the icon, told on standard error, one line each, after the summary; the
// icon is made all the same.
TEST_F(Cli, TellsWhatThePictureGivesInNoteLines) {
    testing::write_file(folder / "wide.png",
                        testing::write_rgba_png(testing::random_picture(20, 10, 7)));
    // All bytes are zero, so the alpha of each pixel is 0. At 130×130 the picture is square and
    // larger than 128, which leaves the note on transparency as the only one.
    testing::write_file(folder / "clear.png",
                        testing::write_rgba_png(RgbaImage{130, 130, Bytes(130 * 130 * 4, 0)}));
    fs::create_directory(folder / "icons");
    const std::string stretched =
        "图片是 20×10 像素，不是正方形，已拉伸成正方形（要保持原图比例，请加上 --pad）\n";
    // Stretched into a square, the 10 rows have to become 16 or 32, so both sizes count as
    // enlarged. With --pad the picture becomes a square of side 20: 16 is then a reduction and
    // only 32 is enlarged, and the note on stretching goes away.
    const std::string enlarged =
        "图片只有 20×10 像素，16×16、32×32 是放大而成的，会发虚；请换用更大的图片或SVG\n";
    struct Case {
        std::vector<std::string> args;
        std::string out_start;  // the summary's start, on standard output
        std::string err;
    };
    // In the last case each note carries the name of its picture, and the 128×128 picture before
    // it gives none. `-j 1` handles one picture at a time. The expected summary stops before the
    // path, whose separator depends on the platform.
    const Case cases[] = {
        {{"wide.png", "--sizes", "16,32"},
         "已生成 wide.ico：",
         "注意：" + stretched + "注意：" + enlarged},
        {{"--pad", "wide.png", "--sizes", "16,32"},
         "已生成 wide.ico：",
         "注意：图片只有 20×10 像素，32×32 是放大而成的，会发虚；请换用更大的图片或SVG\n"},
        {{"clear.png"},
         "已生成 clear.ico：",
         "注意：16×16、32×32、48×48、64×64、128×128 完全透明，没有看得见的像素\n"},
        {{"-d", "icons", "源 文件/我的 图标.png", "wide.png", "--sizes", "16,32", "-j", "1"},
         "已生成 ",
         "注意：wide.png：" + stretched + "注意：wide.png：" + enlarged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const ProgramOutcome outcome = run_cli(folder.path(), c.args);
        EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
        EXPECT_EQ(outcome.out.find(c.out_start), 0u) << outcome.out;
        // Equality fixes the order, stretching before enlarging, and allows nothing else on
        // standard error.
        EXPECT_EQ(outcome.err, c.err);
    }

    // With the icon on standard output, the summary goes first on standard error.
    const ProgramOutcome to_output = run_cli(folder.path(), {"wide.png", "-", "--sizes", "16,32"});
    EXPECT_EQ(to_output.exit_code, 0);
    // Standard output carries the bytes of the icon, so the summary has to go elsewhere. The byte
    // count is not predicted: this check covers the text before it, and the next one the text from
    // " 字节" on, with the notes directly after.
    EXPECT_EQ(to_output.err.find("已把图标写到标准输出：16×16、32×32，共 "), 0u) << to_output.err;
    EXPECT_NE(to_output.err.find(" 字节\n注意：" + stretched + "注意：" + enlarged),
              std::string::npos)
        << to_output.err;
}

TEST_F(Cli, FailuresExitWithOneAndLeaveTheOutputAlone) {
    // The name ends in .png but the bytes are no picture, so the failure comes from the content.
    testing::write_file(folder / "notes.png", Bytes(30, 'n'));
    // The first six bytes are the header of an icon: reserved 0, type 1, count 1. The file may
    // therefore be replaced without --force, and what keeps it unchanged has to be the failure of
    // the source.
    const Bytes old_icon{0, 0, 1, 0, 1, 0, 'o', 'l', 'd'};
    testing::write_file(folder / "keep.ico", old_icon);

    const ProgramOutcome foreign = run_cli(folder.path(), {"notes.png", "keep.ico"});
    EXPECT_EQ(foreign.exit_code, 1);
    EXPECT_NE(foreign.err.find("“notes.png”"), std::string::npos) << foreign.err;
    EXPECT_EQ(foreign.out, "");
    EXPECT_EQ(read_file(folder / "keep.ico"), old_icon);

    const ProgramOutcome missing = run_cli(folder.path(), {"nowhere.png"});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.err.find("不存在"), std::string::npos) << missing.err;
    EXPECT_FALSE(fs::exists(folder / "nowhere.ico"));
}

// The image of an icon's entry `k`, read back.
RgbaImage image_in(const Bytes& icon, std::size_t k = 0) {
    const std::size_t length = testing::read_u32(icon, 6 + 16 * k + 8),
                      at = testing::read_u32(icon, 6 + 16 * k + 12);
    return decode_picture(std::span(icon).subspan(at, length), "icon");
}
RgbaImage first_image(const Bytes& icon) { return image_in(icon); }

// `veskaro-cli *.png` in a folder of two pictures must not write an icon over the second.
TEST_F(Cli, ReplacesAFileThatIsNotAnIconOnlyWhenForced) {
    const Bytes other = testing::write_rgba_png(testing::random_picture(5, 5, 3));
    testing::write_file(folder / "other.png", other);
    // The second argument is an output even though it names a picture, which is how a wildcard
    // turns the second of two pictures into a target.
    const ProgramOutcome refused = run_cli(folder.path(), {"源 文件/我的 图标.png", "other.png"});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err,
              "无法写入图标文件“other.png”：这个文件已经存在，而且不是图标文件，替换它会丢失其中的"
              "内容；请换一个输出文件名\n（确实要替换它，请加上 --force）\n");
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(read_file(folder / "other.png"), other);

    const ProgramOutcome forced =
        run_cli(folder.path(), {"--force", "源 文件/我的 图标.png", "other.png"});
    EXPECT_EQ(forced.exit_code, 0) << forced.err;
    // The field at byte 2 is the type, 1 for an icon. The file keeps the name other.png: an output
    // name is used as given, with no .ico added.
    EXPECT_EQ(testing::read_u16(read_file(folder / "other.png"), 2), 1u) << "not an icon";

    // An icon, and an empty file, hold nothing that could be lost.
    testing::write_file(folder / "empty.ico", {});
    // This has to follow the forced run, after which other.png holds an icon. It can now be
    // replaced without --force, so the content decides and not the extension.
    for (const char* output : {"other.png", "empty.ico"}) {
        const ProgramOutcome again = run_cli(folder.path(), {"源 文件/我的 图标.png", output});
        EXPECT_EQ(again.exit_code, 0) << output << ": " << again.err;
    }
}

// An icon given to be converted is told first that icons cannot be read.
// An icon is remade under another name; a cursor, which cannot be, is told so first.
TEST_F(Cli, TellsACursorGivenAsItsOwnSourceThatCursorsCannotBeRead) {
    // Type 2 at byte 2 marks a cursor, where an icon has 1. The 14 bytes end inside the first
    // 16-byte directory entry, so the kind of file has to be told from the header without a
    // complete image.
    const Bytes icon{0, 0, 2, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0};
    testing::write_file(folder / "app.cur", icon);
    const ProgramOutcome outcome = run_cli(folder.path(), {"app.cur", "app.cur"});
    EXPECT_EQ(outcome.exit_code, 1);
    // Two things are wrong with this command. The one that changing the output name would not cure
    // has to come first, at the very start of the text; the clash of names is added after it.
    EXPECT_EQ(outcome.err.find("无法读取图片文件“app.cur”：这是Windows光标文件（CUR），不是图标"),
              0u)
        << outcome.err;
    EXPECT_NE(outcome.err.find("；而且输出文件就是这个源文件本身，请换一个输出文件名\n"),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(read_file(folder / "app.cur"), icon);
}

// An old icon remade in the classic layout keeps its entry at 16 pixels, in a set as alone;
// --resample-all remakes it from the largest entry.
TEST_F(Cli, RemakesAnOldIconInTheClassicLayout) {
    // The entries at 16 and at 256 are made from different random pictures. Reducing the large one
    // gives other pixels than the small one has, which is how a kept entry is told from a remade
    // one.
    const RgbaImage drawn = testing::random_picture(16, 16, 4);
    const std::array<IconSize, 2> sizes{{{16, 16}, {256, 256}}};
    const std::array<Bytes, 2> entries{
        icon_bmp_entry(drawn), testing::write_rgba_png(testing::random_picture(256, 256, 5))};
    testing::write_file(folder / "old.ico", build_ico(sizes, entries));
    fs::create_directory(folder / "set");
    const std::array<IconSize, 1> sixteen{{{16, 16}}};
    // The reference is read out of the old icon with the same function that later reads the new
    // one, so both sides of the comparison go through the same decoding.
    const RgbaImage kept = icon_entries_at(build_ico(sizes, entries), "old.ico", sixteen)[0];
    // `keeps` says whether the 16×16 pixels must equal those of the old icon. For --resample-all
    // it is false, and equal pixels would then fail the test.
    for (const auto& [args, icon, keeps] :
         std::vector<std::tuple<std::vector<std::string>, std::string, bool>>{
             {{"old.ico", "new.ico", "--layout=classic"}, "new.ico", true},
             {{"-d", "set", "--layout", "classic", "old.ico"}, "set/old.ico", true},
             {{"old.ico", "all.ico", "--layout", "classic", "--resample-all"}, "all.ico", false}}) {
        const ProgramOutcome outcome = run_cli(folder.path(), args);
        ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
        const Bytes made = read_file(folder / icon);
        // 6 + 12 = 18 is where the first entry keeps its offset. The image found there must begin
        // with 40, the length of a BITMAPINFOHEADER; a PNG would begin with its signature.
        EXPECT_EQ(testing::read_u32(made, testing::read_u32(made, 6 + 12)), 40u) << icon;
        EXPECT_EQ(icon_entries_at(made, icon, sixteen)[0].pixels == kept.pixels, keeps) << icon;
    }
}

// The output's folder is looked at before the picture is read: the missing picture is not what
// the message names.
TEST_F(Cli, ReportsAMissingOutputFolderBeforeReadingThePicture) {
    // Both names are bad. The text is compared whole, so a word about nowhere.png would fail the
    // test.
    const ProgramOutcome outcome = run_cli(folder.path(), {"nowhere.png", "缺少/x.ico"});
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(outcome.err, "无法把图标写入文件夹“缺少”：这个文件夹不存在\n");
}

TEST_F(Cli, TakesPicturesDrawnForSomeSizes) {
    const RgbaImage drawn_16 = testing::random_picture(16, 16, 4, 2);
    testing::write_file(folder / "16.png", testing::write_rgba_png(drawn_16));
    // 40×40 is larger than the 32×32 it is given for, so it is scaled down with a note. The 40×20
    // picture below is wide enough but has 20 rows where 32 are needed: one short side is enough
    // for a refusal.
    testing::write_file(folder / "big.png",
                        testing::write_rgba_png(testing::random_picture(40, 40, 5)));
    testing::write_file(folder / "small.png",
                        testing::write_rgba_png(testing::random_picture(40, 20, 6)));

    const ProgramOutcome outcome =
        run_cli(folder.path(), {"源 文件/我的 图标.png", "drawn.ico", "--picture-for", "16=16.png",
                                "--picture-for=32=big.png"});
    ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
    const Bytes icon = read_file(folder / "drawn.ico");
    EXPECT_EQ(outcome.out, "已生成 drawn.ico：16×16、32×32、48×48、64×64、128×128，共 " +
                               std::to_string(icon.size()) + " 字节\n");
    // There is one note only: the picture for 16 has the exact size, and the main picture is
    // square and large enough for the rest.
    EXPECT_EQ(
        outcome.err,
        "注意：为 32×32 准备的图片“big.png”是 40×40 像素，比这个尺寸大，已缩放到 32×32 像素\n");
    // The entries follow the order of the sizes, so 0 is 16×16 and 1 is 32×32. Equal pixels show
    // that a picture of the exact size goes in without resampling.
    EXPECT_EQ(image_in(icon, 0).pixels, drawn_16.pixels);
    EXPECT_EQ(image_in(icon, 1).width, 32u);

    const ProgramOutcome smaller = run_cli(
        folder.path(), {"源 文件/我的 图标.png", "smaller.ico", "--picture-for", "32=small.png"});
    EXPECT_EQ(smaller.exit_code, 1);
    EXPECT_EQ(smaller.err,
              "为 32×32 准备的图片“small.png”只有 40×20 像素，比这个尺寸小，不能使用；请给出正好 "
              "32×32 像素的图片\n");
    EXPECT_FALSE(fs::exists(folder / "smaller.ico"));
}

TEST_F(Cli, PadsAPictureThatIsNotSquareWhenAsked) {
    // Each byte is 255, so the picture is opaque white and a clear pixel in the icon can only come
    // from padding.
    testing::write_file(folder / "wide.png",
                        testing::write_rgba_png(RgbaImage{4, 2, Bytes(4 * 2 * 4, 255)}));
    ASSERT_EQ(run_cli(folder.path(), {"wide.png", "stretched.ico", "--sizes", "16"}).exit_code, 0);
    ASSERT_EQ(
        run_cli(folder.path(), {"--pad", "wide.png", "padded.ico", "--sizes", "16"}).exit_code, 0);
    const RgbaImage stretched = first_image(read_file(folder / "stretched.ico"));
    const RgbaImage padded = first_image(read_file(folder / "padded.ico"));
    // Alpha is the fourth byte of a pixel, and column 8 is in the middle of a row of 16: y = 8
    // reads byte (8 × 16 + 8) × 4 + 3 = 547. Centred in the square, 4×2 becomes 16×8 and fills
    // rows 4 to 11, so row 0 is clear and row 8 opaque. Stretched, row 0 is opaque too.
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
    // The standard list is joined from ICON_SIZES, so the help has to follow that constant when it
    // changes. The windows list is written out below and must be changed by hand.
    std::string standard;
    for (const IconSize& size : ICON_SIZES) {
        if (!standard.empty()) standard += ",";
        standard += std::to_string(size.width);
    }
    for (const std::string& part :
         {std::string("--sizes"), std::string("--pad"), std::string("-h, --help"),
          std::string("不会自动添加 .ico"), std::string("写 - 表示从标准输入"),
          std::string("写 - 表示写到标准输出"), readable_format_names("、"),
          "standard：" + standard + "（默认）", std::string("with-256：" + standard + ",256"),
          std::string("windows：16,20,24,32,40,48,64,96,128,256"),
          std::string("--picture-for 尺寸=图片"), std::string("--force"),
          std::string("-d, --output-dir 文件夹"), std::string("-j, --jobs 数量")}) {
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    }
    const ProgramOutcome version = run_cli(folder.path(), {"--version"});
    EXPECT_EQ(version.exit_code, 0);
    // The version is written out here and has to change together with the program's.
    EXPECT_EQ(version.out, "veskaro-cli 2.0\n");
}

TEST_F(Cli, RefusesAnOutputThatIsTheSourceItself) {
    const std::string source = "源 文件/我的 图标.png";
    const Bytes picture = read_file(folder / source);
    // A hard link is a second name of the same file, and no comparison of paths can show that. The
    // files themselves have to be compared.
    fs::create_hard_link(folder / source, folder / "hard.ico");
    testing::write_file(folder / "x.ico", picture);
    // In turn: the same path, the same file by a roundabout path, the hard link, and no output at
    // all. x.ico holds a PNG, and the name proposed for its icon is x.ico again, so the clash
    // comes from the program's own choice.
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
    // Reading the source also covers the links, which share its content.
    EXPECT_EQ(read_file(folder / source), picture);
    EXPECT_EQ(read_file(folder / "x.ico"), picture);
}

TEST_F(Cli, WritesTheIconAloneToStandardOutputForDash) {
    // The same icon written to a file first gives the bytes to expect on standard output.
    const ProgramOutcome to_file = run_cli(folder.path(), {"源 文件/我的 图标.png", "file.ico"});
    ASSERT_EQ(to_file.exit_code, 0) << to_file.err;
    const Bytes icon = read_file(folder / "file.ico");

    const ProgramOutcome to_output = run_cli(folder.path(), {"源 文件/我的 图标.png", "-"});
    ASSERT_EQ(to_output.exit_code, 0) << to_output.err;
    // Compares the bytes, not just the length. Standard output in text mode on Windows would put a
    // carriage return before each byte of value 10 and spoil the icon.
    EXPECT_EQ(Bytes(to_output.out.begin(), to_output.out.end()), icon);
    EXPECT_EQ(to_output.err, "已把图标写到标准输出：16×16、32×32、48×48、64×64、128×128，共 " +
                                 std::to_string(icon.size()) + " 字节\n");
    // The dash is not taken as the name of a file.
    EXPECT_FALSE(fs::exists(folder / "-"));
}

// A picture is read as far as it goes, never whole: from standard input, the same icon as from
// its file, whatever follows it, and bytes that are no picture refused after their first block;
// from a file of several gigabytes (sparse, a few kilobytes on the disk), the picture at its
// start, or a refusal at once where the header leaves no room for such a length.
TEST_F(Cli, ReadsAPictureAsFarAsItGoesFromStandardInputOrAFileOfAnyLength) {
    const fs::path source = folder / "源 文件/我的 图标.png";
    ASSERT_EQ(run_cli(folder.path(), {"源 文件/我的 图标.png", "file.ico"}).exit_code, 0);
    const Bytes icon = read_file(folder / "file.ico");
    const Bytes picture = read_file(source);
    std::string input(picture.begin(), picture.end());
    // The second value is 8 × 2^20 = 8388608 bytes. `resize` leaves the input as it is in the
    // first round and appends that many zero bytes in the second.
    for (const std::size_t after_end : {std::size_t{0}, std::size_t{8} << 20}) {
        SCOPED_TRACE(after_end);
        input.resize(picture.size() + after_end);
        // Takes away the icon of the round before, which would otherwise satisfy the comparison
        // even if nothing were written. In the first round there is none, and `remove` then only
        // returns false.
        fs::remove(folder / "input.ico");
        const ProgramOutcome outcome = run_cli(folder.path(), {"-", "input.ico"}, input);
        ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
        EXPECT_EQ(read_file(folder / "input.ico"), icon);
    }
    const ProgramOutcome zeros =
        run_cli(folder.path(), {"-", "zeros.ico"}, std::string(std::size_t{8} << 20, '\0'));
    EXPECT_EQ(zeros.exit_code, 1);
    EXPECT_NE(zeros.err.find("“标准输入”：无法识别的文件格式"), std::string::npos) << zeros.err;
    EXPECT_FALSE(fs::exists(folder / "zeros.ico"));

    // 3 × 2^30 = 3221225472 is more than a signed 32-bit number holds, so a length kept in one
    // would go wrong. The shift is done in uintmax_t because it would overflow an int.
    constexpr std::uintmax_t gibibytes_3 = std::uintmax_t{3} << 30;
    fs::copy_file(source, folder / "long.png");
    fs::resize_file(folder / "long.png", gibibytes_3);
    const ProgramOutcome long_file = run_cli(folder.path(), {"long.png", "long.ico"});
    ASSERT_EQ(long_file.exit_code, 0) << long_file.err;
    EXPECT_EQ(read_file(folder / "long.ico"), icon);

    // The signature and the header alone, then nothing.
    testing::write_file(folder / "header.png", Bytes(picture.begin(), picture.begin() + 33));
    // The 33 bytes kept are the PNG signature of 8 and the IHDR chunk of 25: length 4, type 4,
    // data 13, checksum 4. Unlike long.png, no image data follow that could give a picture.
    fs::resize_file(folder / "header.png", gibibytes_3);
    const ProgramOutcome header = run_cli(folder.path(), {"header.png", "header.ico"});
    EXPECT_EQ(header.exit_code, 1);
    EXPECT_NE(header.err.find("文件比其中的图片长得多"), std::string::npos) << header.err;
    EXPECT_FALSE(fs::exists(folder / "header.ico"));
}

// Many pictures into one folder, side by side: one line for each as it ends, a failure that
// stops none of the others, and the very icons each would give alone.
TEST_F(Cli, MakesASetOfPicturesIntoAFolder) {
    fs::create_directory(folder / "icons");
    const std::vector<std::string> pictures = {"a 一.png", "b.png", "broken.png", "c.png"};
    // The third file is 64 bytes of no picture, placed between good ones so that work has to go on
    // after it. The others differ in width (50, 60 and 80) and in seed, so icons that changed
    // places would show in the comparison below.
    for (std::uint32_t k = 0; k < pictures.size(); ++k) {
        testing::write_file(
            folder / pictures[k],
            k == 2 ? Bytes(64, 'x')
                   : testing::write_rgba_png(testing::random_picture(50 + 10 * k, 40, 30 + k, 1)));
    }
    // The second round writes over the icons of the first, which is allowed because they are
    // icons, and must give the same result one at a time as two at a time.
    for (const char* jobs : {"2", "1"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        std::vector<std::string> args{"-d", "icons", "--sizes", "with-256", "-j", jobs};
        args.insert(args.end(), pictures.begin(), pictures.end());
        const ProgramOutcome outcome = run_cli(folder.path(), args);
        EXPECT_EQ(outcome.exit_code, 1);
        EXPECT_NE(outcome.err.find("无法读取图片文件“broken.png”："), std::string::npos)
            << outcome.err;
        EXPECT_NE(outcome.err.find("共 4 张图片：3 张已生成图标，1 张失败\n"), std::string::npos)
            << outcome.err;
        for (const std::string name : {"a 一", "b", "c"}) {
            const fs::path icon = folder / ("icons/" + name + ".ico");
            // The path is put together by fs::path so that it has the separator of the platform,
            // as the program prints it.
            const std::string line =
                "已生成 " + path_to_utf8(fs::path("icons") / path_from_utf8(name + ".ico")) +
                "：16×16、32×32、48×48、64×64、128×128、256×256，共 " +
                std::to_string(fs::file_size(icon)) + " 字节\n";
            // Searches for the line without asking where it stands: with two jobs the pictures may
            // end in either order.
            EXPECT_NE(outcome.out.find(line), std::string::npos) << outcome.out;
            ASSERT_EQ(run_cli(folder.path(), {name + ".png", "alone.ico", "--sizes", "with-256"})
                          .exit_code,
                      0);
            EXPECT_EQ(read_file(icon), read_file(folder / "alone.ico")) << name;
        }
        // Three icons for four pictures: the broken one leaves no file behind, not even a partial
        // one.
        EXPECT_EQ(file_count(folder / "icons"), 3u);
    }

    const ProgramOutcome all_made = run_cli(folder.path(), {"-d", "icons", "b.png", "c.png"});
    EXPECT_EQ(all_made.exit_code, 0) << all_made.err;
    EXPECT_NE(all_made.out.find("共 2 张图片，都已生成图标\n"), std::string::npos) << all_made.out;

    const ProgramOutcome no_folder = run_cli(folder.path(), {"-d", "缺少", "b.png"});
    EXPECT_EQ(no_folder.exit_code, 1);
    EXPECT_EQ(no_folder.err, "无法把图标写入文件夹“缺少”：这个文件夹不存在\n");
}

TEST_F(Cli, NeverWritesTwoPicturesOfOneNameIntoOneIcon) {
    fs::create_directory(folder / "icons");
    fs::create_directory(folder / "other");
    testing::write_file(folder / "logo.png",
                        testing::write_rgba_png(testing::random_picture(9, 9, 1)));
    testing::write_file(folder / "other/logo.png",
                        testing::write_rgba_png(testing::random_picture(9, 9, 2)));
    // Both pictures lead to icons/logo.ico.
    const ProgramOutcome outcome =
        run_cli(folder.path(), {"-d", "icons", "logo.png", "other/logo.png"});
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_NE(outcome.err.find("同一批中的图片“logo.png”也要写成这个文件"), std::string::npos)
        << outcome.err;
    ASSERT_EQ(run_cli(folder.path(), {"logo.png", "alone.ico"}).exit_code, 0);
    // The two pictures have different seeds, so equality with logo.png made alone shows that the
    // first on the command line gets the name, and that the second did not write over it.
    EXPECT_EQ(read_file(folder / "icons/logo.ico"), read_file(folder / "alone.ico"));
}

// Names that lead to no file a picture can be read from or an icon written to: a FIFO no one
// writes (alone, in a set, as a picture drawn for a size), and on Windows the names it keeps for
// devices. Each is refused at once, naming it and why, and the rest of a set is made.
TEST_F(Cli, RefusesNamesThatLeadToNoFileAtOnce) {
    const std::string picture = "源 文件/我的 图标.png";
    fs::create_directory(folder / "out");
    struct Case {
        std::vector<std::string> args;
        std::string message;
        const char* made;  // the icon made nonetheless, or ""
    };
#ifdef _WIN32
    // Also refused is "logo.ico.", which is no device name but ends in a dot that Windows drops.
    // In the set, the message for aux.png is about its output, out\aux.ico, so that name is judged
    // before the picture is read.
    const std::string reserved = "Windows把这个名字留给设备";
    testing::write_file(folder / "x.png", read_file(folder / picture));
    const std::vector<Case> cases = {
        {{picture, "NUL.ico"}, "无法写入图标文件“NUL.ico”：" + reserved, ""},
        {{picture, "AUX.ico"}, "无法写入图标文件“AUX.ico”：" + reserved, ""},
        {{picture, "COM1.ico"}, "无法写入图标文件“COM1.ico”：" + reserved, ""},
        {{picture, "logo.ico."}, "无法写入图标文件“logo.ico.”：" + reserved, ""},
        {{"aux.png", "x.ico"}, "无法读取图片文件“aux.png”：" + reserved, ""},
        {{"-d", "out", "x.png", "aux.png"},
         "无法写入图标文件“out\\aux.ico”：" + reserved,
         "out/x.ico"},
    };
#else
    const std::string not_a_file = "这不是普通文件（而是管道、设备之类），不能作为图片读取";
    // Opening a FIFO for reading normally waits until someone opens it for writing, and nobody
    // does here. A program that simply opened it would hang instead of failing.
    ASSERT_EQ(::mkfifo((folder / "f.png").c_str(), 0600), 0);
    testing::write_file(folder / "a.png", read_file(folder / picture));
    const std::vector<Case> cases = {
        {{"f.png", "x.ico"}, "无法读取图片文件“f.png”：" + not_a_file, ""},
        {{"-d", "out", "a.png", "f.png"}, "无法读取图片文件“f.png”：" + not_a_file, "out/a.ico"},
        {{"--picture-for", "16=f.png", "a.png", "x.ico"},
         "无法读取图片文件“f.png”：" + not_a_file,
         ""},
    };
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // Starts each case with an empty folder, so that the count below shows what this case made
        // and not what an earlier one left.
        fs::remove_all(folder / "out");
        fs::create_directory(folder / "out");
        const ProgramOutcome outcome = run_cli(folder.path(), c.args);
        EXPECT_EQ(outcome.exit_code, 1);
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        // One icon if the case names one in `made`, otherwise none: the bad picture of a set must
        // neither stop the good one nor leave a file.
        EXPECT_EQ(file_count(folder / "out"), *c.made != '\0' ? 1u : 0u);
        if (*c.made != '\0') {
            EXPECT_TRUE(fs::exists(folder / c.made));
        }
        EXPECT_FALSE(fs::exists(folder / "x.ico"));
    }
}

#ifndef _WIN32
// A name can hold any byte but / and NUL on POSIX: a line feed or an escape sequence in it must
// not reach the terminal.
TEST_F(Cli, ShowsControlCharactersInNamesEscaped) {
    testing::write_file(folder / "a\nb.png", read_file(folder / "源 文件/我的 图标.png"));
    const ProgramOutcome made = run_cli(folder.path(), {"a\nb.png"});
    EXPECT_EQ(made.exit_code, 0) << made.err;
    // The message shows a backslash and an n, although the file's name has a real line feed in it.
    EXPECT_EQ(made.out.find("已生成 a\\nb.ico："), 0u) << made.out;

    // Escape, "]0;", a text and the bell character form the sequence that sets a terminal's title.
    // Both control characters have to appear as \x1B and \x07, with the readable part between them
    // unchanged.
    testing::write_file(folder / "\x1b]0;title\x07.png", Bytes(50, 'x'));
    const ProgramOutcome failed = run_cli(folder.path(), {"\x1b]0;title\x07.png", "x.ico"});
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_EQ(failed.err.find("无法读取图片文件“\\x1B]0;title\\x07.png”："), 0u) << failed.err;

    // The usage messages repeat what was typed as well, so they need the same escaping. Raw, this
    // sequence would clear the screen.
    const ProgramOutcome usage = run_cli(folder.path(), {"--\x1b[2J"});
    EXPECT_NE(usage.err.find("未知选项“--\\x1B[2J”"), std::string::npos) << usage.err;
}

// As cp does: a link to a file that does not exist is not written through.
TEST_F(Cli, RefusesAnOutputThatIsALinkToNothing) {
    // `exists` follows links and would say that link.ico is not there, as for a new file. The
    // refusal needs a look at the link itself.
    fs::create_symlink("elsewhere/made.ico", folder / "link.ico");
    // With the target's folder in place, writing through the link would succeed and leave made.ico
    // there, so the empty folder at the end shows that it was not tried.
    fs::create_directory(folder / "elsewhere");
    const ProgramOutcome outcome = run_cli(folder.path(), {"源 文件/我的 图标.png", "link.ico"});
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(
        outcome.err,
        "无法写入图标文件“link.ico”：这是一个符号链接，它指向的文件不存在；为免在别处新建文件，"
        "不会通过它写入\n");
    EXPECT_EQ(file_count(folder / "elsewhere"), 0u);
}
#endif

}  // namespace
}  // namespace veskaro
