// Reading a picture's file: at any offset, and never from what is not a file.
#include "icon/picture_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>

#include "icon/naming.h"
#include "icon/safe_write.h"
#include "support/test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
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

// A source is read where its reader asks, at any offset the file system takes: beyond 2 GiB (where
// a 32-bit offset would wrap), backwards and forwards, and past its end as nothing. The file is
// sparse: a few bytes at each end of 2.5 GiB on the disk's say-so.
TEST(PictureInput, ReadsAFileAtAnyOffsetBeyondTwoGibibytes) {
    TemporaryFolder folder;
    const fs::path path = folder / "long.bin";
    const Bytes head = content_of(16, 1), tail = content_of(16, 2);
    constexpr std::uint64_t tail_offset = std::uint64_t{5} << 29;
    write_file(path, head);
    fs::resize_file(path, tail_offset);
    {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(tail.data()), std::streamsize(tail.size()));
        ASSERT_TRUE(out.flush());
    }
    PictureInput input(path);
    ASSERT_EQ(input.known_length(), tail_offset + tail.size());
    Bytes got(16);
    const auto read_at = [&](std::uint64_t offset) {
        got.assign(16, 0xAA);
        got.resize(input.read(offset, got));
        return got;
    };
    EXPECT_EQ(read_at(tail_offset), tail);
    EXPECT_EQ(read_at(0), head);
    Bytes across(16, 0);  // the hole's last bytes, then the tail's first
    std::copy(tail.begin(), tail.begin() + 8, across.begin() + 8);
    EXPECT_EQ(read_at(tail_offset - 8), across);
    EXPECT_EQ(read_at(tail_offset + 12), Bytes(tail.end() - 4, tail.end()));
    EXPECT_EQ(read_at(tail_offset + tail.size()), Bytes());
    EXPECT_EQ(input.held_bytes(), 0u);
}

// What a picture's name may lead to: never a FIFO or a device in a folder, which could hold the
// job without end, nor on Windows a name it keeps for a device, as a source or as an output.
// Refused at once, without waiting for a writer.
TEST(Reading, RefusesWhatIsNotAFileAtOnce) {
    TemporaryFolder folder;
    struct NotAFile {
        fs::path name;
        std::string cause;
    };
    std::vector<NotAFile> cases;
#ifdef _WIN32
    const std::string reserved = "Windows把这个名字留给设备";
    for (const char* name :
         {"aux.png", "NUL.ico", "com1.png", "Lpt9.x.png", "CON .png", "logo.png.", "logo.png "}) {
        cases.push_back({folder / name, reserved});
    }
#else
    const std::string not_a_file = "这不是普通文件（而是管道、设备之类）";
    ASSERT_EQ(::mkfifo((folder / "fifo.png").c_str(), 0600), 0);
    fs::create_symlink(folder / "fifo.png", folder / "to-fifo.png");
    fs::create_symlink("/dev/zero", folder / "zero.png");
    for (const char* name : {"fifo.png", "to-fifo.png", "zero.png"}) {
        cases.push_back({folder / name, not_a_file});
    }
#endif
    for (const NotAFile& c : cases) {
        SCOPED_TRACE(path_to_utf8(c.name));
        for (const std::string& message : {failure_of([&] { read_whole_file(c.name); }),
                                           failure_of([&] { PictureInput input(c.name); })}) {
            EXPECT_TRUE(
                holds(message, "无法读取图片文件“" + path_to_utf8(c.name) + "”：" + c.cause))
                << message;
        }
#ifdef _WIN32
        const std::string refusal = message_of(check_target_writable(c.name));
        EXPECT_TRUE(holds(refusal, "无法写入图标文件“" + path_to_utf8(c.name) + "”：" + c.cause))
            << refusal;
#endif
    }
}

}  // namespace
}  // namespace veskaro
