// Writing a file: whatever the target and whatever fails, no file is lost, on every system.
#include "icon/safe_write.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "icon/naming.h"
#include "icon/picture_input.h"
#include "icon/platform/platform.h"
#include "support/test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace veskaro {
namespace {
namespace fs = std::filesystem;
using testing::content_of;
using testing::failure_of;
using testing::holds;
using testing::message_of;
using testing::TemporaryFolder;
using testing::write_file;
using Parts = std::span<const std::span<const std::uint8_t>>;
using Writer = void (*)(const fs::path&, Parts, const WriteStep&);

// Writes `content` through `writer` in two parts, as the icon writer writes a directory and
// then the streams.
void write_with(Writer writer, const fs::path& target, const Bytes& content,
                const WriteStep& write = write_bytes) {
    // The spans only view the caller's bytes, so nothing is copied, and content outlives the call
    // to the writer. The cut falls at half the size, rounded down: 5000 bytes become 2500 and
    // 2500, and 3 bytes become 1 and 2.
    const std::span<const std::uint8_t> whole(content);
    const std::span<const std::uint8_t> parts[] = {whole.first(content.size() / 2),
                                                   whole.subspan(content.size() / 2)};
    writer(target, Parts(parts), write);
}

// Lists the folder in a fixed order, so that tests can compare the whole listing at once. Sorting
// is needed because a directory iterator promises no order. Names sort by their UTF-8 bytes, which
// puts "link.ico" before "图标.ico". Hidden files are listed too, so a temporary file left behind
// makes such a comparison fail.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(path_to_utf8(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Refuses the bytes past `limit` of a file with `error`, as a full disk or a file-size limit
// does: the bytes before the limit arrive.
WriteStep limited_to(std::uint64_t limit, std::error_code error) {
    // Captures by value, since the returned step outlives this function's parameters. It keeps no
    // count of its own: the position comes from the file, so one step serves several parts and
    // also a second pass from the start of the file.
    return [=](std::FILE* file, std::span<const std::uint8_t> bytes) -> std::error_code {
        const long position = std::ftell(file);
        // Where the position cannot be told, the file counts as already at its limit, and any
        // bytes offered are refused.
        const std::uint64_t at = position < 0 ? limit : static_cast<std::uint64_t>(position);
        // With a limit of 4000 and two parts of 2500 bytes written in turn, the first finds 0 and
        // passes whole; the second finds 2500, gets 1500 bytes through and then reports the error.
        // The test of at against limit keeps the unsigned subtraction from wrapping round.
        const std::size_t count =
            std::min<std::uint64_t>(at < limit ? limit - at : 0, bytes.size());
        // A real failure of the write comes first, so that the simulated cause does not hide it.
        if (std::error_code failed = write_bytes(file, bytes.first(count))) return failed;
        // A write that ends exactly at the limit still succeeds; only bytes left over bring the
        // error.
        return count < bytes.size() ? error : std::error_code();
    };
}

const std::error_code disk_full = std::make_error_code(std::errc::no_space_on_device);

// --- A write that fails part-way keeps the old file and says why, in Chinese.

struct CauseCase {
    // Becomes the end of the test's name, so it has to be unique within the suite and made of
    // ASCII letters and digits.
    std::string name;
    // GoogleTest finds this through argument-dependent lookup and prints the case by its name
    // instead of dumping the bytes of the struct.
    friend void PrintTo(const CauseCase& c, std::ostream* os) { *os << c.name; }
    std::error_code error;
    std::string expected_cause;
};

class PartWayFailures : public ::testing::TestWithParam<CauseCase> {};

TEST_P(PartWayFailures, KeepTheOldFileLeaveNothingAndNameTheCause) {
    TemporaryFolder folder;
    const Bytes old_content = content_of(300, 1);
    write_file(folder / "旧 图标 😀.ico", old_content);
    // The first name has an old file to keep and the second has none. Both rounds end with the
    // same listing, because the failed write of the second must not leave its name in the folder
    // either.
    for (const std::string name : {"旧 图标 😀.ico", "新 图标.ico"}) {
        SCOPED_TRACE(name);
        const std::string message = failure_of([&] {
            // The limit of 1000 lies well inside the 5000 bytes, so part of the new content has
            // already been written when the error comes.
            write_with(replace_file, folder / name, content_of(5000, 2),
                       limited_to(1000, GetParam().error));
        });
        // The path is expected whole inside the Chinese quotation marks, which shows that spaces,
        // Chinese characters and the emoji all reach the message undamaged.
        EXPECT_TRUE(holds(message, "无法写入图标文件“" + path_to_utf8(folder / name) + "”："))
            << message;
        EXPECT_TRUE(holds(message, GetParam().expected_cause)) << message;
        EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"旧 图标 😀.ico"});
        EXPECT_EQ(read_whole_file(folder / "旧 图标 😀.ico"), old_content);
    }
}

// The two permission errors share one wording. The last case has no wording of its own and expects
// the system's message, which is asked for here because its text differs between systems.
INSTANTIATE_TEST_SUITE_P(
    Causes, PartWayFailures,
    ::testing::Values(
        CauseCase{"DiskFull", disk_full, "磁盘已满"},
        CauseCase{"FileTooLarge", std::make_error_code(std::errc::file_too_large),
                  "文件超出了系统允许的大小"},
        CauseCase{"PermissionDenied", std::make_error_code(std::errc::permission_denied),
                  "没有访问权限"},
        CauseCase{"NotPermitted", std::make_error_code(std::errc::operation_not_permitted),
                  "没有访问权限"},
        CauseCase{"NoSuchFile", std::make_error_code(std::errc::no_such_file_or_directory),
                  "文件或文件夹不存在"},
        CauseCase{"NameTooLong", std::make_error_code(std::errc::filename_too_long), "文件名太长"},
        CauseCase{"ReadOnlyFileSystem", std::make_error_code(std::errc::read_only_file_system),
                  "文件系统是只读的"},
        CauseCase{"IsAFolder", std::make_error_code(std::errc::is_a_directory), "这是一个文件夹"},
        CauseCase{"Busy", std::make_error_code(std::errc::device_or_resource_busy),
                  "文件正被其他程序使用"},
        CauseCase{"OtherCausesInTheSystemsWords", std::make_error_code(std::errc::io_error),
                  std::make_error_code(std::errc::io_error).message()}),
    [](const auto& info) { return info.param.name; });

// --- The temporary file: short, hidden, beside the target, gone afterwards.

struct NameCase {
    std::string name;
    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
    std::string target;
    // Whether an old file stands at the target first. If so, its name is in the listing taken
    // before the write and is not mistaken for the temporary file.
    bool exists;
};

class TemporaryFile : public ::testing::TestWithParam<NameCase> {};

// Where the system makes a file without a name (Linux), no name appears until the file is whole;
// elsewhere one short hidden name does.
TEST_P(TemporaryFile, IsUnnamedOrShortHiddenAndBesideTheTargetWhateverItsName) {
    TemporaryFolder folder;
    const fs::path target = folder / GetParam().target;
    const Bytes old_content = content_of(700, 3), new_content = content_of(2000, 4);
    if (GetParam().exists) write_file(target, old_content);
    const std::vector<std::string> before = names_in(folder.path());

    // Looks into the folder while the bytes are being written.
    std::optional<std::vector<std::string>> during;
    // Only the first call takes the listing. The optional stays empty if the step is never called,
    // which an empty list could not tell apart from a folder with nothing in it.
    const WriteStep watching = [&](std::FILE* file, std::span<const std::uint8_t> bytes) {
        if (!during) during = names_in(folder.path());
        return write_bytes(file, bytes);
    };
    write_with(replace_file, target, new_content, watching);

    ASSERT_TRUE(during);
#ifdef _WIN32
    ASSERT_EQ(during->size(), before.size() + 1);
#else
    // Allows no extra name or one: none where the file has no name while it is written, one where
    // it needs a hidden name.
    ASSERT_LE(during->size(), before.size() + 1);
#endif
    // Names that were there before the write are skipped, so whatever remains is the temporary
    // file.
    for (const std::string& name : *during) {
        if (std::find(before.begin(), before.end(), name) != before.end()) continue;
        EXPECT_EQ(name[0], '.') << name;
        // The bound is the same for every target, so the temporary name cannot be the icon's name
        // with something added: a target of 255 bytes would leave no room for that.
        EXPECT_LE(name.size(), 32u) << name;
#ifdef _WIN32
        // A leading dot hides nothing on Windows, so the attribute is checked as well.
        const DWORD attributes = GetFileAttributesW((folder.path() / name).c_str());
        EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u) << name;
#endif
    }
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{GetParam().target});
    EXPECT_EQ(read_whole_file(target), new_content);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, TemporaryFile,
    ::testing::Values(NameCase{"New", "图标.ico", false}, NameCase{"Existing", "图标.ico", true},
                      // File systems take names of up to 255 bytes (UTF-16 units on Windows).
                      NameCase{"Longest", std::string(251, 'n') + ".ico", true},
                      NameCase{"LongestChinese",
                               [] {
                                   // 83 characters of 3 bytes make 249, and "ab.ico" adds 6, which
                                   // gives exactly 255 bytes in UTF-8. In UTF-16 the same name has
                                   // only 89 units.
                                   std::string name;
                                   for (int k = 0; k < 83; ++k) name += "图";
                                   return name + "ab.ico";
                               }(),
                               false}),
    [](const auto& info) { return info.param.name; });

// --- In place, for a folder that takes no new file: a failure puts the old bytes back.

struct InPlaceCase {
    std::string name;
    friend void PrintTo(const InPlaceCase& c, std::ostream* os) { *os << c.name; }
    std::size_t old_length, new_length;
    // Stands in for the writing of the new bytes and of the old ones put back, so a single limit
    // can make both fail.
    WriteStep write;
    // What must be left: the new bytes, the old bytes with an error reported, or neither for
    // certain, with an error that also says the old bytes could not be put back.
    enum Outcome { written, restored, damaged } outcome;
};

class InPlace : public ::testing::TestWithParam<InPlaceCase> {};

TEST_P(InPlace, WritesTheSameFileOrPutsTheOldBytesBack) {
    const InPlaceCase& c = GetParam();
    TemporaryFolder folder;
    const fs::path target = folder / "图标.ico";
    const Bytes old_content = content_of(c.old_length, 6),
                new_content = content_of(c.new_length, 7);
    write_file(target, old_content);
    // A second name for the same file shows that the file itself was written, not replaced.
    fs::create_hard_link(target, folder / "link.ico");

    const std::string message =
        failure_of([&] { write_with(overwrite_in_place, target, new_content, c.write); });
    // Holds for all three outcomes: even after a failed write-back, both names must still lead to
    // one file.
    EXPECT_EQ(read_whole_file(folder / "link.ico"), read_whole_file(target));
    switch (c.outcome) {
        case InPlaceCase::written:
            EXPECT_EQ(message, "");
            EXPECT_EQ(read_whole_file(target), new_content);
            break;
        case InPlaceCase::restored:
            EXPECT_TRUE(holds(message, "磁盘已满")) << message;
            // The old bytes did go back, so the message must not claim otherwise.
            EXPECT_FALSE(holds(message, "未能写回")) << message;
            EXPECT_EQ(read_whole_file(target), old_content);
            break;
        case InPlaceCase::damaged:
            // The reason in brackets belongs to the failed write-back, apart from the reason for
            // the first failure. The content is not compared here, since no particular bytes are
            // promised.
            EXPECT_TRUE(holds(message, "原来的内容也未能写回（磁盘已满）")) << message;
            break;
    }
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"link.ico", "图标.ico"}));
}

// With 3000 old and 5000 new bytes, a limit of 4000 stops the new content but lets all the old
// bytes back in. A limit of 1000 stops both, which is the damaged case. The shorter content checks
// that the last 2000 of 5000 old bytes are cut off.
INSTANTIATE_TEST_SUITE_P(
    Cases, InPlace,
    ::testing::Values(InPlaceCase{"ShorterContentCutsTheFile", 5000, 3000, write_bytes,
                                  InPlaceCase::written},
                      InPlaceCase{"LongerContent", 3000, 5000, write_bytes, InPlaceCase::written},
                      InPlaceCase{"DiskFullPastTheOldLength", 3000, 5000,
                                  limited_to(4000, disk_full), InPlaceCase::restored},
                      InPlaceCase{"DiskFullEvenForTheOldBytes", 3000, 5000,
                                  limited_to(1000, disk_full), InPlaceCase::damaged}),
    [](const auto& info) { return info.param.name; });

// --- Targets refused before anything is written.

TEST(Replacing, RefusesTargetsItCannotWriteAndChangesNothing) {
    TemporaryFolder folder;
    write_file(folder / "picture.png", content_of(10, 8));
    // The three targets fail for different reasons: the parent is a file, the parent does not
    // exist, and the name itself, at 304 bytes, is longer than file systems take.
    const struct {
        std::string target, expected;
    } cases[] = {
        {"picture.png/icon.ico", "无法把图标写入文件夹“" + path_to_utf8(folder / "picture.png") +
                                     "”：这是一个文件，不是文件夹"},
        {"missing/icon.ico",
         "无法把图标写入文件夹“" + path_to_utf8(folder / "missing") + "”：这个文件夹不存在"},
        {std::string(300, 'n') + ".ico", "文件名太长"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // The check before any work and the write itself refuse alike.
        const std::optional<IconError> refusal = check_target_writable(folder / c.target);
        // Has to be an assertion that ends the test, because the lines below dereference the
        // optional.
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->kind(), IconError::Kind::output_not_writable);
        EXPECT_TRUE(holds(refusal->what(), c.expected)) << refusal->what();
        EXPECT_EQ(
            failure_of([&] { write_with(replace_file, folder / c.target, content_of(10, 9)); }),
            message_of(refusal));
        // Also shows that the folder called missing was not created along the way.
        EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"picture.png"});
    }
}

// --- A file held open by another program is replaced once it is let go (Windows refuses the
//     rename while it is held; POSIX does not mind).

TEST(Replacing, WaitsBrieflyForAFileOpenElsewhere) {
    TemporaryFolder folder;
    const fs::path target = folder / "图标.ico";
    write_file(target, content_of(100, 10));
    std::error_code error;
    std::FILE* held = platform::open_for_reading(target, error);
    ASSERT_NE(held, nullptr) << error.message();
    // The thread closes the file 300 ms after it starts, while the main thread is replacing it.
    // Where the rename is refused meanwhile, the replacement has to go on trying for longer than
    // that to succeed.
    std::thread release([held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::fclose(held);
    });
    const Bytes new_content = content_of(1000, 11);
    const std::string message = failure_of([&] { write_with(replace_file, target, new_content); });
    // Joined before the checks: destroying a thread that is still joinable would end the whole
    // program.
    release.join();
    EXPECT_EQ(message, "");
    EXPECT_EQ(read_whole_file(target), new_content);
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"图标.ico"});
}

// --- The platform's primitives mean the same on every system.

TEST(Platform, CreatesOnlyNewFilesAndNamesFailuresAlike) {
    TemporaryFolder folder;
    const Bytes old_content = content_of(50, 12);
    write_file(folder / "taken.ico", old_content);
    platform::Folder open_folder(folder.path());
    ASSERT_FALSE(open_folder.error()) << open_folder.error().message();
    const struct {
        std::string name;
        std::function<std::FILE*(std::error_code&)> open;
        std::errc expected;
    } cases[] = {
        {"TakingATakenName",
         [&](std::error_code& e) -> std::FILE* {
             // A taken name can show itself at two moments. If the file gets its name when it is
             // created, creation must fail. If it is created without a name, the clash appears
             // only when name_file gives it one. Both ways have to end in the same error.
             bool named = false;
             std::FILE* file = open_folder.create_hidden_file("taken.ico", named, e);
             if (file == nullptr || named) return file;
             e = open_folder.name_file(file, "taken.ico");
             // The unnamed file is closed here because the null result leaves the caller nothing
             // to close.
             std::fclose(file);
             return nullptr;
         },
         std::errc::file_exists},
        {"ReadingAMissingFile",
         [&](std::error_code& e) { return platform::open_for_reading(folder / "missing.png", e); },
         std::errc::no_such_file_or_directory},
        {"OpeningAMissingFolder",
         [&](std::error_code& e) {
             e = platform::Folder(folder / "no").error();
             return nullptr;
         },
         std::errc::no_such_file_or_directory},
    };
    for (const auto& c : cases) {
        std::error_code error;
        std::FILE* file = c.open(error);
        EXPECT_EQ(file, nullptr) << c.name;
        if (file != nullptr) std::fclose(file);
        // std::errc compares as an error condition, so a system's own error code counts as equal
        // when its category maps it to that condition. The numbers themselves may differ between
        // systems.
        EXPECT_EQ(error, c.expected) << c.name << ": " << error.message();
    }
    EXPECT_EQ(read_whole_file(folder / "taken.ico"), old_content);
}

#ifdef _WIN32

TEST(Replacing, GivesUpOnAFileHeldOpenAndKeepsIt) {
    TemporaryFolder folder;
    const fs::path target = folder / "图标.ico";
    const Bytes old_content = content_of(100, 13);
    write_file(target, old_content);
    // Sharing is granted for reading only, not for deletion, so Windows refuses to rename another
    // file over this one while the handle is open.
    const HANDLE held = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const std::string message =
        failure_of([&] { write_with(replace_file, target, content_of(1000, 14)); });
    // Closed only after the attempt has ended, so here waiting cannot help and the write has to
    // report the failure.
    CloseHandle(held);
    EXPECT_TRUE(holds(message, "文件正被其他程序使用")) << message;
    EXPECT_EQ(read_whole_file(target), old_content);
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"图标.ico"});
}

TEST(Replacing, KeepsTheAttributesOfTheReplacedFile) {
    TemporaryFolder folder;
    write_file(folder / "hidden.ico", content_of(10, 15));
    SetFileAttributesW((folder / "hidden.ico").c_str(), FILE_ATTRIBUTE_HIDDEN);
    // The first name replaces a hidden file, and the second makes a file where there was none.
    for (const char* name : {"hidden.ico", "new.ico"}) {
        write_with(replace_file, folder / name, content_of(100, 16));
    }
    EXPECT_NE(GetFileAttributesW((folder / "hidden.ico").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    // The temporary file is hidden while it is written, so a new icon must lose that attribute
    // when it takes its final name.
    EXPECT_EQ(GetFileAttributesW((folder / "new.ico").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

#else

TEST(Replacing, KeepsThePermissionBitsOfTheReplacedFile) {
    TemporaryFolder folder;
    const fs::path target = folder / "图标.ico";
    // Modes such as 0666 include bits that a common umask of 022 removes from a new file, so they
    // survive only if the mode is set explicitly. All of them let the owner write, which the next
    // round needs to fill the file again.
    for (const fs::perms mode :
         {fs::perms(0600), fs::perms(0640), fs::perms(0604), fs::perms(0755), fs::perms(0666)}) {
        write_file(target, content_of(10, 17));
        fs::permissions(target, mode);
        write_with(replace_file, target, content_of(100, 18));
        EXPECT_EQ(fs::status(target).permissions(), mode) << static_cast<int>(mode);
    }
}

TEST(Replacing, WritesDevicesAndFifosWithoutReplacingThem) {
    TemporaryFolder folder;
    const Bytes content = content_of(3000, 19);
    write_with(replace_file, "/dev/null", content);
    // Still a device, so no ordinary file was renamed over it.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    const fs::path fifo = folder / "pipe.ico";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Bytes received;
    // The reader needs its own thread: opening a FIFO for writing normally blocks until someone
    // opens it for reading, and the reader sees the end only when the writer closes it.
    std::thread reader([&] { received = testing::read_file(fifo); });
    write_with(replace_file, fifo, content);
    // The join also makes the bytes stored by the other thread visible to the comparison below.
    reader.join();
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(received, content);
}

TEST(Replacing, FollowsSymbolicLinksToTheFileThatReceivesTheContent) {
    TemporaryFolder folder;
    fs::create_directory(folder / "real");
    write_file(folder / "real/icon.ico", content_of(10, 20));
    // Relative link targets are resolved from the folder that holds the link. The chain runs from
    // second.ico through first.ico to real/icon.ico, while loop.ico points to itself and has no
    // end.
    fs::create_symlink("real/icon.ico", folder / "first.ico");
    fs::create_symlink("first.ico", folder / "second.ico");
    fs::create_symlink("real/new.ico", folder / "dangling.ico");
    fs::create_symlink("loop.ico", folder / "loop.ico");

    const Bytes content = content_of(100, 21);
    write_with(replace_file, folder / "second.ico", content);
    EXPECT_EQ(read_whole_file(folder / "real/icon.ico"), content);
    // The content went to the end of the chain, and the links themselves must not have been
    // replaced by ordinary files.
    for (const char* link : {"first.ico", "second.ico", "dangling.ico"}) {
        EXPECT_TRUE(fs::is_symlink(folder / link)) << link;
    }
    EXPECT_TRUE(holds(failure_of([&] { write_with(replace_file, folder / "loop.ico", content); }),
                      "符号链接的层数太多"));
    // As cp does: a link to nothing is not written through, which would make a file elsewhere.
    const std::optional<IconError> dangling = check_target_writable(folder / "dangling.ico");
    ASSERT_TRUE(dangling);
    EXPECT_EQ(dangling->kind(), IconError::Kind::output_not_writable);
    EXPECT_TRUE(holds(dangling->what(), "指向的文件不存在"));
    EXPECT_TRUE(holds(
        failure_of([&] { write_with(replace_file, folder / "dangling.ico", content); }),
        "“" + path_to_utf8(folder / "dangling.ico") + "”：这是一个符号链接，它指向的文件不存在"));
    // The refused write must not have made new.ico in the folder the dangling link points to.
    EXPECT_EQ(names_in(folder / "real"), (std::vector<std::string>{"icon.ico"}));
}

// A process that ends while it writes an icon, killed or interrupted, leaves no file behind
// where the system makes the file without a name until it is whole.
TEST(Replacing, AProcessThatEndsWhileWritingLeavesNothingBehind) {
    TemporaryFolder folder;
#ifdef O_TMPFILE
    // The flag being defined says only that the system headers know it. Whether this folder's file
    // system supports it shows only by trying.
    const int probe = ::open(folder.path().c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (probe < 0) GTEST_SKIP() << "this file system makes no file without a name";
    ::close(probe);
#else
    GTEST_SKIP() << "this system makes no file without a name";
#endif
    const Bytes old_content = content_of(300, 24);
    write_file(folder / "图标.ico", old_content);
    for (const char* name : {"图标.ico", "新.ico"}) {
        // The child leaves from inside the first write step, with the new file open and
        // incomplete. _exit runs no destructors or exit handlers, so no clean-up code of the
        // process can remove a leftover.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            write_with(
                replace_file, folder / name, content_of(5000, 25),
                [](std::FILE*, std::span<const std::uint8_t>) -> std::error_code { ::_exit(3); });
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // Status 3 proves that the child ended inside the write step. Status 0 would mean that the
        // write had returned, and a signal would not count as an exit at all.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << name;
        EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"图标.ico"}) << name;
        EXPECT_EQ(read_whole_file(folder / "图标.ico"), old_content);
    }
}

// A folder whose path is nearly as long as the system takes (PATH_MAX, 4096 bytes with its end)
// leaves no room for the temporary file's name beside the icon's: it is made and renamed by its
// name in the folder held open, so a new icon is made and an old one replaced in one step all
// the same, not written in place.
TEST(Replacing, WorksWhereTheFolderPathLeavesNoRoomForAnotherName) {
    TemporaryFolder folder;
    const std::string name = "i.ico";
    // Folders of about 200 bytes each, each adding a separator and its name.
    fs::path deep = folder.path();
    // The bytes left for the folders in between, each counted with its separator, once the
    // starting folder, the last separator and the icon's name are taken from 4086.
    const std::size_t remaining = 4086 - 1 - name.size() - path_to_utf8(deep).size();
    // Rounds up, so that no folder takes more than 201 bytes with its separator and its name stays
    // within the 255 that file systems allow.
    const std::size_t parts = (remaining + 200) / 201;
    for (std::size_t k = 0; k < parts; ++k) {
        // Spreads the remainder over the first folders. If the starting path has 20 bytes, 4060
        // remain for 21 folders: 7 names of 193 bytes and 14 of 192, which with their separators
        // make exactly 4060.
        deep /= std::string(remaining / parts - 1 + (k < remaining % parts ? 1 : 0), 'd');
    }
    fs::create_directories(deep);
    const fs::path target = deep / name;
    // With its terminating zero the path takes 4087 of 4096 bytes. By full path, a name beside the
    // icon could have at most 14 bytes.
    ASSERT_EQ(path_to_utf8(target).size(), 4086u);

    const Bytes first = content_of(500, 22), second = content_of(700, 23);
    write_with(replace_file, target, first);
    EXPECT_EQ(read_whole_file(target), first);
    // A second name for the old file keeps the old bytes when the icon's name gets a new file.
    fs::create_hard_link(target, folder / "old.ico");
    write_with(replace_file, target, second);
    EXPECT_EQ(read_whole_file(target), second);
    // Writing in place would have changed these bytes too, since both names would still lead to
    // the same file.
    EXPECT_EQ(read_whole_file(folder / "old.ico"), first);
    EXPECT_EQ(names_in(deep), std::vector<std::string>{name});
}

#endif

}  // namespace
}  // namespace veskaro
