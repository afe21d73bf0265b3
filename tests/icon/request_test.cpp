// Whether a request may run, and what refuses it: each refusal of its kind, before any picture is
// read, and again just before the icon is written.
#include "icon/request.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>

#include "icon/naming.h"
#include "icon/picture_input.h"
#include "support/test_support.h"

namespace veskaro {
namespace {
namespace fs = std::filesystem;
using testing::holds;
using testing::TemporaryFolder;
using testing::write_file;
using Kind = IconError::Kind;

// Fields that are not set here keep their defaults. A job without sizes of its own is therefore
// made at 16, 32, 48, 64 and 128 pixels, as the refusal of a 20×20 picture further down spells
// out, and several cases rely on that list.
IconJob picture_job(const fs::path& source, const fs::path& output) {
    IconJob job;
    job.source = source;
    job.output = output;
    return job;
}

// The sizes 1 to `count`, each square.
std::vector<IconSize> sizes_up_to(std::uint32_t count) {
    // The sides all differ, so a list from here repeats no size. With a `count` of 65 or less no
    // side is too long either, and only the length of the list can be at fault.
    std::vector<IconSize> sizes;
    for (std::uint32_t side = 1; side <= count; ++side) sizes.push_back({side, side});
    return sizes;
}

// --- A table of requests and the refusal of each.

// The files every request below may use, in a folder of their own: a picture, a picture drawn
// for 16×16, an icon, a file that is not an icon, a folder.
struct Files {
    // Declared first because the paths below are built from it, and members are initialised in the
    // order of their declaration. It is also destroyed last.
    TemporaryFolder folder;
    fs::path picture = folder / "图片.png";
    fs::path drawn = folder / "16.png";
    fs::path icon = folder / "旧.ico";
    fs::path notes = folder / "notes.ico";
    fs::path tiff = folder / "scan.tif";
    fs::path sub = folder / "sub";

    // The order matters: the picture has to be on disk before the job that turns it into the icon.
    // If that job throws, the test fails here, before its own checks.
    Files() {
        write_file(picture, testing::write_rgba_png(testing::random_picture(8, 8, 1)));
        write_file(drawn, testing::write_rgba_png(testing::random_picture(16, 16, 2)));
        // The icon comes from the code under test rather than from bytes written by hand, so the
        // cases that remake or replace it start from a complete one.
        IconJob made = picture_job(picture, icon);
        made.sizes = {{16, 16}};
        run_icon_job(made);
        write_file(notes, Bytes(100, 'n'));
        // A little-endian TIFF header whose first directory is at offset 8, where the entry count
        // is zero. The file is recognisable by its first bytes but holds no picture.
        write_file(tiff, {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0});
        fs::create_directory(sub);
    }
};

// The job is a function rather than a value because the table is built before any test runs, when
// the folder with the files does not exist yet. Each test calls it with its own `Files`.
struct RequestCase {
    std::string name;
    // GoogleTest finds this by argument-dependent lookup and prints the case by its name. Without
    // it a failure would show the raw bytes of the struct.
    friend void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }
    std::function<IconJob(const Files&)> job;
    std::optional<Kind> refused;  // none: the job may run
};

class Requests : public ::testing::TestWithParam<RequestCase> {};

// The same request is put twice: `check_icon_job` returns the refusal as a value, `run_icon_job`
// throws it, and both must agree in kind and in wording.
TEST_P(Requests, AreRefusedWithTheirKindBeforeAnyWork) {
    // Each case gets a new folder, so the links that some cases create cannot collide with those
    // of another.
    const Files files;
    const IconJob job = GetParam().job(files);
    const std::optional<IconError> refusal = check_icon_job(job);
    if (!GetParam().refused) {
        // The streamed message is evaluated only when the expectation fails, and then `refusal`
        // holds a value. On success the empty optional is not dereferenced.
        EXPECT_EQ(refusal, std::nullopt) << refusal->what();
        return;
    }
    // An assertion rather than an expectation: it leaves the test before the lines below
    // dereference an empty optional.
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->kind(), *GetParam().refused) << refusal->what();
    // The job refuses alike before it reads the picture, and leaves every file as it was.
    const auto before = testing::read_file(files.icon);
    // Set by the job's own report that decoding is done. It still being false after the throw
    // shows that the refusal came first.
    bool decoded = false;
    try {
        run_icon_job(job, {.decoded = [&] { decoded = true; }, .writing = {}});
        // This does not end the test, so the comparisons of the files below still tell what a job
        // that wrongly ran has changed.
        ADD_FAILURE() << "the job ran";
    } catch (const IconError& error) {
        EXPECT_EQ(error.kind(), *GetParam().refused);
        EXPECT_STREQ(error.what(), refusal->what());
    }
    EXPECT_FALSE(decoded) << "the picture was read before the refusal";
    EXPECT_EQ(testing::read_file(files.icon), before);
    EXPECT_EQ(testing::read_file(files.notes), Bytes(100, 'n'));
}

// Each case starts from a request that may run, the picture to a new icon beside it, and changes
// only what it is about. The refusal can then be put down to that change.
std::vector<RequestCase> request_cases() {
    const auto job = [](std::function<void(const Files&, IconJob&)> change) {
        // `change` is captured by value because the returned function is called long after this
        // one has ended.
        return [change](const Files& files) {
            IconJob job = picture_job(files.picture, files.folder / "新.ico");
            change(files, job);
            return job;
        };
    };
    // Capturing by reference is enough here, since `job` is used only while the table is being
    // built. The inner function outlives that and holds its own copy of the sizes.
    const auto sizes = [&](std::vector<IconSize> sizes) {
        return job([sizes](const Files&, IconJob& job) { job.sizes = sizes; });
    };
    const auto output = [&](std::function<fs::path(const Files&)> path) {
        // `path` runs when the test builds its job, not when the table is made, so it may also
        // create the link or name that it returns.
        return job([path](const Files& files, IconJob& job) { job.output = path(files); });
    };
    // The limits are tried at their edges: 64 sizes may run and 65 may not, and sides of 0 and 257
    // lie just outside the range of 1 to 256. For 16×257 one side fits, which is not enough.
    std::vector<RequestCase> cases{
        {"Runs", job([](const Files&, IconJob&) {}), std::nullopt},
        {"NoSizes", sizes({}), Kind::usage},
        {"MostSizes", sizes(sizes_up_to(64)), std::nullopt},
        {"TooManySizes", sizes(sizes_up_to(65)), Kind::usage},
        {"SideOfNothing", sizes({{16, 16}, {0, 0}}), Kind::usage},
        {"SideTooLong", sizes({{257, 257}}), Kind::usage},
        {"NotSquareTooWide", sizes({{16, 257}}), Kind::usage},
        {"SizeTwice", sizes({{16, 16}, {32, 32}, {16, 16}}), Kind::usage},
        {"HandDrawnForASizeNotMade", job([](const Files& files, IconJob& job) {
             job.hand_drawn = {{{20, 20}, files.drawn}};
         }),
         Kind::usage},
        {"TwoHandDrawnForOneSize", job([](const Files& files, IconJob& job) {
             // 16×16 is among the default sizes, so the second picture for it is the only mistake.
             job.hand_drawn = {{{16, 16}, files.drawn}, {{16, 16}, files.picture}};
         }),
         Kind::usage},
        // The request's own mistakes come first, before anything is looked at.
        {"UsageBeforeTheOutput", job([](const Files& files, IconJob& job) {
             // Two mistakes at once, no sizes and an output that is the source. The expected kind
             // shows which of them is reported.
             job.sizes = {};
             job.output = files.picture;
         }),
         Kind::usage},
        {"OutputIsTheSource", output([](const Files& files) { return files.picture; }),
         Kind::output_is_a_source},
        {"OutputIsAHandDrawnPicture", job([](const Files& files, IconJob& job) {
             // The source is another file, so this refusal can only come from looking through the
             // hand-drawn pictures as well.
             job.hand_drawn = {{{16, 16}, files.drawn}};
             job.output = files.drawn;
         }),
         Kind::output_is_a_source},
        {"OutputIsAHardLinkToTheSource", output([](const Files& files) {
             // A second name for the same file, with the extension of an icon. Comparing the two
             // paths as text would find them different, and writing to one could destroy the
             // other.
             fs::create_hard_link(files.picture, files.folder / "link.ico");
             return files.folder / "link.ico";
         }),
         Kind::output_is_a_source},
        // Told that it cannot be read at all, which another name alone would not mend.
        {"OutputIsAnUnreadableSource", job([](const Files& files, IconJob& job) {
             job.source = files.tiff;
             job.output = files.tiff;
         }),
         Kind::output_is_a_source},
        {"OutputIsTheSourceIcon", job([](const Files& files, IconJob& job) {
             // A source that is itself an icon has a refusal of its own kind, since this is the
             // one the caller can lift, as the next case does.
             job.source = files.icon;
             job.output = files.icon;
         }),
         Kind::output_is_the_source_icon},
        {"SourceIconRemadeInPlace", job([](const Files& files, IconJob& job) {
             job.source = files.icon;
             job.output = files.icon;
             job.may_replace_source_icon = true;
         }),
         std::nullopt},
        // Only the source may be remade in place: an icon drawn for a size never is.
        {"OutputIsAHandDrawnIcon", job([](const Files& files, IconJob& job) {
             job.hand_drawn = {{{16, 16}, files.icon}};
             job.output = files.icon;
             job.may_replace_source_icon = true;
         }),
         Kind::output_is_a_source},
        {"OutputIsAFolder", output([](const Files& files) { return files.sub; }),
         Kind::output_not_writable},
        {"OutputFolderMissing",
         output([](const Files& files) { return files.folder / "missing" / "a.ico"; }),
         Kind::output_not_writable},
        {"OutputFolderIsAFile", output([](const Files& files) { return files.picture / "a.ico"; }),
         Kind::output_not_writable},
        {"OutputIsNotAnIcon", output([](const Files& files) { return files.notes; }),
         Kind::output_not_an_icon},
        {"OutputNotAnIconReplacedWhenAllowed", job([](const Files& files, IconJob& job) {
             // The same file as in the case above. Only the permission differs, and it turns the
             // refusal into a job that may run.
             job.output = files.notes;
             job.may_replace_non_icon = true;
         }),
         std::nullopt},
        {"OutputIsAnIcon", output([](const Files& files) { return files.icon; }), std::nullopt},
    };
#ifndef _WIN32
    // Windows lets only privileged users make symbolic links.
    cases.push_back({"OutputIsASymbolicLinkToTheSource", output([](const Files& files) {
                         fs::create_symlink(files.picture, files.folder / "s.ico");
                         return files.folder / "s.ico";
                     }),
                     Kind::output_is_a_source});
    cases.push_back({"OutputIsALinkToNothing", output([](const Files& files) {
                         // The name is taken by a link whose target does not exist. A test for
                         // existence that follows links would report nothing there, yet the output
                         // is refused rather than treated as a new file.
                         fs::create_symlink(files.folder / "gone.ico", files.folder / "s.ico");
                         return files.folder / "s.ico";
                     }),
                     Kind::output_not_writable});
#endif
    return cases;
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Requests, ::testing::ValuesIn(request_cases()),
                         [](const auto& info) { return info.param.name; });

// The sentence of each usage refusal, as the command line and the window show it.
TEST(Request, WordsEachUsageRefusalInChinese) {
    // Declared before the table because some rows capture it by reference and others build their
    // expected message from its paths.
    const Files files;
    const struct {
        std::function<void(IconJob&)> change;
        std::string message;
    } cases[] = {
        {[](IconJob& job) { job.sizes = {}; }, "没有要生成的尺寸：一个图标至少要有一个尺寸"},
        {[](IconJob& job) { job.sizes = sizes_up_to(65); }, "尺寸太多：一个图标最多 64 个尺寸"},
        {[](IconJob& job) {
             job.sizes = {{300, 300}};
         },
         "尺寸 300×300 无效：宽和高都必须是 1 到 256 像素"},
        {[](IconJob& job) {
             job.sizes = {{16, 16}, {16, 16}};
         },
         "尺寸 16×16 出现了不止一次：每个尺寸只能出现一次"},
        {[&](IconJob& job) {
             // The message lists the sizes that will be made, so this row also pins the default
             // list and has to change along with it.
             job.hand_drawn = {{{20, 20}, files.drawn}};
         },
         "为 20×20 准备的图片“" + path_to_utf8(files.drawn) +
             "”用不上：20×20 不在要生成的尺寸（16×16、32×32、48×48、64×64、128×128）中"},
        {[&](IconJob& job) {
             // Both pictures are named in the message, in the order in which the request gives
             // them.
             job.hand_drawn = {{{16, 16}, files.drawn}, {{16, 16}, files.picture}};
         },
         "为 16×16 给出了不止一张图片（“" + path_to_utf8(files.drawn) + "”和“" +
             path_to_utf8(files.picture) + "”）：每个尺寸只能用一张"},
    };
    for (const auto& c : cases) {
        IconJob job = picture_job(files.picture, files.folder / "新.ico");
        c.change(job);
        const std::optional<IconError> refusal = check_icon_job(job);
        ASSERT_TRUE(refusal) << c.message;
        EXPECT_EQ(refusal->kind(), Kind::usage);
        // The left side is a C string and the right a `std::string`, so the text is compared and
        // not the addresses. The whole sentence must match, unlike in the test of sets below.
        EXPECT_EQ(refusal->what(), c.message);
    }
}

// A set takes a folder where a single job takes a file, so the folder itself has to exist and be
// one. The messages in the table may be just a part of the sentence.
TEST(Request, RefusesASetWithTheKindOfItsFault) {
    const Files files;
    const struct {
        std::string name;
        std::vector<IconSize> sizes;
        fs::path folder;
        std::optional<Kind> refused;
        std::string message;
    } cases[] = {
        {"Runs", {{16, 16}}, files.sub, std::nullopt, ""},
        {"NoSizes", {}, files.sub, Kind::usage, "没有要生成的尺寸"},
        {"SizeTwice", {{16, 16}, {16, 16}}, files.sub, Kind::usage, "出现了不止一次"},
        {"FolderMissing",
         {{16, 16}},
         files.folder / "missing",
         Kind::output_not_writable,
         "无法把图标写入文件夹“" + path_to_utf8(files.folder / "missing") + "”：这个文件夹不存在"},
        {"FolderIsAFile",
         {{16, 16}},
         files.picture,
         Kind::output_not_writable,
         "无法把图标写入文件夹“" + path_to_utf8(files.picture) + "”：这是一个文件，不是文件夹"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IconSetJob set;
        set.pictures = {files.picture};
        set.output_folder = c.folder;
        set.sizes = c.sizes;
        const std::optional<IconError> refusal = check_icon_set(set);
        // Stops the test when only one of the two has a value. After it, a refusal also means that
        // `c.refused` can be dereferenced.
        ASSERT_EQ(refusal.has_value(), c.refused.has_value());
        if (!refusal) continue;
        EXPECT_EQ(refusal->kind(), *c.refused);
        EXPECT_TRUE(holds(refusal->what(), c.message)) << refusal->what();
        // The check only reports, so running the refused set must fail too. A set that may run is
        // left unrun by the `continue` above.
        EXPECT_THROW(run_icon_set(set), IconError);
    }
}

// --- Asked again just before writing: what changed hands while the icon was made is refused,
//     and the file that is there now keeps its content.

struct SwapCase {
    std::string name;
    friend void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.name; }
    // Puts something at `output` while the job works; returns the file that must stay as it is.
    std::function<fs::path(const fs::path& source, const fs::path& output)> swap;
    Kind refused;
};

class SwappedWhileWriting : public ::testing::TestWithParam<SwapCase> {};

// Nothing is at the output when the job is first checked, so that check passes. The file or link
// appears only in the writing stage, and the refusal must therefore come from a later look at the
// output.
TEST_P(SwappedWhileWriting, IsRefusedAndTheFileIsUntouched) {
    TemporaryFolder folder;
    const fs::path source = folder / "logo.png", output = folder / "logo.ico";
    write_file(source, testing::write_rgba_png(testing::random_picture(32, 32, 3)));
    IconJob job = picture_job(source, output);
    job.sizes = {{16, 16}, {32, 32}};
    ASSERT_EQ(check_icon_job(job), std::nullopt);
    // Stays empty unless the writing stage is called, which the assertion after the job relies on.
    fs::path kept;
    Bytes kept_content;
    const IconJobStages stages{.decoded = {}, .writing = [&] {
                                   kept = GetParam().swap(source, output);
                                   // Read after the swap, so it records what was there at the
                                   // moment the job went on to write.
                                   kept_content = testing::read_file(kept);
                               }};
    try {
        run_icon_job(job, stages);
        ADD_FAILURE() << "the icon was written";
    } catch (const IconError& error) {
        EXPECT_EQ(error.kind(), GetParam().refused) << error.what();
    }
    // Without this, a job that failed earlier with the expected kind would pass for one that was
    // refused at the writing stage.
    ASSERT_FALSE(kept.empty()) << "the writing stage was not told";
    EXPECT_EQ(testing::read_file(kept), kept_content);
}

std::vector<SwapCase> swap_cases() {
    std::vector<SwapCase> cases{
        {"ANonIconFile",
         [](const fs::path&, const fs::path& output) {
             write_file(output, Bytes(50, 'n'));
             return output;
         },
         Kind::output_not_an_icon},
    };
#ifndef _WIN32
    cases.push_back({"ALinkToTheSource",
                     [](const fs::path& source, const fs::path& output) {
                         // A relative target is resolved from the folder of the link, which is
                         // also the folder of the source, so the bare file name is enough. The
                         // source is returned because writing through the link would change that
                         // file.
                         fs::create_symlink(source.filename(), output);
                         return source;
                     },
                     Kind::output_is_a_source});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, SwappedWhileWriting, ::testing::ValuesIn(swap_cases()),
                         [](const auto& info) { return info.param.name; });

// --- The output is never the source, however it is named.

struct IdentityCase {
    std::string name;
    friend void PrintTo(const IdentityCase& c, std::ostream* os) { *os << c.name; }
    // Makes the output for the source at the given path, or not, and returns its path.
    std::function<fs::path(const fs::path& source)> output;
    bool refused;
};

class OutputAndSource : public ::testing::TestWithParam<IdentityCase> {};

// The question is asked twice, of `writes_over_source` alone and through the check of a whole job,
// and the two answers must agree.
TEST_P(OutputAndSource, AreComparedByIdentity) {
    TemporaryFolder folder;
    const fs::path source = folder / "源 图片.png";
    const Bytes picture = testing::write_rgba_png(testing::random_picture(4, 4, 5));
    write_file(source, picture);
    // Called after the source is written, since a hard link or a copy can only be made of a file
    // that exists.
    const fs::path output = GetParam().output(source);
    EXPECT_EQ(writes_over_source(source, output), GetParam().refused);
    IconJob job = picture_job(source, output);
    job.may_replace_non_icon = true;  // a copy of the picture is replaced, as any file is
    const std::optional<IconError> refusal = check_icon_job(job);
    if (GetParam().refused) {
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->kind(), Kind::output_is_a_source);
        const std::string message = refusal->what();
        // The message must quote the output as the caller spelled it, even where that is a link or
        // a detour through another folder, so that it can be recognised.
        EXPECT_TRUE(holds(message, "“" + path_to_utf8(output) + "”")) << message;
        EXPECT_TRUE(holds(message, "源图片“" + path_to_utf8(source) + "”本身")) << message;
    } else {
        EXPECT_EQ(refusal, std::nullopt) << refusal->what();
    }
    EXPECT_EQ(testing::read_file(source), picture);
}

std::vector<IdentityCase> identity_cases() {
    // A local, so the cases below capture it by value: they are called after this function has
    // returned.
    const auto beside = [](const fs::path& source, const char* name) {
        return source.parent_path() / name;
    };
    std::vector<IdentityCase> cases{
        {"SameName", [](const fs::path& source) { return source; }, true},
        {"OtherSpelling",
         [=](const fs::path& source) {
             // The folder must really exist for the path through it and back, `sub/../` and the
             // file's name, to lead to the source on systems that walk each part.
             fs::create_directory(beside(source, "sub"));
             return beside(source, "sub") / ".." / source.filename();
         },
         true},
        {"HardLink",
         [=](const fs::path& source) {
             fs::create_hard_link(source, beside(source, "link.ico"));
             return beside(source, "link.ico");
         },
         true},
        {"CopyOfIt",
         [=](const fs::path& source) {
             // The same bytes in a different file. This tells a comparison by identity from one by
             // content, which would refuse the copy.
             fs::copy_file(source, beside(source, "copy.png"));
             return beside(source, "copy.png");
         },
         false},
        {"NewFile", [=](const fs::path& source) { return beside(source, "new.ico"); }, false},
    };
#ifndef _WIN32
    // Windows lets only privileged users make symbolic links.
    cases.push_back({"SymbolicLink",
                     [=](const fs::path& source) {
                         fs::create_symlink(source.filename(), beside(source, "s.ico"));
                         return beside(source, "s.ico");
                     },
                     true});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Outputs, OutputAndSource, ::testing::ValuesIn(identity_cases()),
                         [](const auto& info) { return info.param.name; });

// --- An output whose file is not an icon is not replaced unless the caller allows it.

TEST(Request, TellsWhetherAnOutputWouldReplaceAFileThatIsNotAnIcon) {
    TemporaryFolder folder;
    // The start of an icon file: two zero bytes, type 1 and a count of 1, each little-endian, then
    // the width and height of the first entry. The entry is cut short, so the answer rests on
    // these first bytes alone.
    const Bytes icon_start{0, 0, 1, 0, 1, 0, 16, 16};
    const struct {
        std::string name;
        std::function<void(const fs::path&)> make;
        bool non_icon;
    } cases[] = {
        {"missing.ico", [](const fs::path&) {}, false},
        {"empty.ico", [](const fs::path& path) { write_file(path, {}); }, false},
        {"icon.ico", [&](const fs::path& path) { write_file(path, icon_start); }, false},
        {"folder.ico", [](const fs::path& path) { fs::create_directory(path); }, false},
        {"picture.png",
         [](const fs::path& path) {
             write_file(path, testing::write_rgba_png(testing::random_picture(2, 2, 1)));
         },
         true},
        {"notes.ico", [](const fs::path& path) { write_file(path, Bytes(1000, 'n')); }, true},
        {"short.ico",
         [&](const fs::path& path) {
             // Half of the six-byte header. The bytes agree with an icon as far as they go, but a
             // file that ends within the header counts as something else, whereas an empty one
             // does not.
             write_file(path, {0, 0, 1});
         },
         true},
        {"cursor.cur",
         [](const fs::path& path) {
             // A cursor has the same header as an icon except for the type, which is 2 instead of
             // 1. Looking only at the leading zeros would confuse them.
             write_file(path, {0, 0, 2, 0, 1, 0});
         },
         true},
        {std::string(standard_stream), [](const fs::path&) {}, false},
    };
    for (const auto& c : cases) {
        // The name for the standard stream must be passed as it stands. Joined to the folder it
        // would be an ordinary path to a missing file, and the case would test nothing new.
        const fs::path output = c.name == standard_stream ? fs::path(c.name) : folder / c.name;
        c.make(output);
        EXPECT_EQ(would_replace_non_icon(output), c.non_icon) << c.name;
    }
#ifndef _WIN32
    // Points to the picture that the loop above has written, so it has to come after it. The
    // link's own name ends like an icon's, but the answer depends on the file it leads to.
    fs::create_symlink("picture.png", folder / "link.ico");
    EXPECT_TRUE(would_replace_non_icon(folder / "link.ico"));
    // It exists and is not an icon, but it is a device rather than a regular file, so there is no
    // content to lose.
    EXPECT_FALSE(would_replace_non_icon("/dev/null"));
#endif
}

}  // namespace
}  // namespace veskaro
