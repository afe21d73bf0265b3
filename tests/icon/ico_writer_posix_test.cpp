// Writing the icon file against limits only POSIX systems can set on one process.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "icon/ico_writer.h"
#include "support/test_support.h"

namespace veskaro {
namespace {
namespace fs = std::filesystem;

// A write that fails part-way, as on a full disk: a file-size limit makes the system refuse the
// bytes past 100 in a child process.
TEST(IcoWriter, AWriteThatFailsPartWayKeepsTheOldFile) {
    testing::TemporaryFolder folder;
    const fs::path path = folder / "icon.ico";
    const Bytes old_content(50, 0x42);
    testing::write_file(path, old_content);
    const std::vector<IconSize> sizes(ICON_SIZES.begin(), ICON_SIZES.end());
    const std::vector<Bytes> icon_data_pieces(sizes.size(), Bytes(100, 0x55));

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            write_ico_file(path, sizes, icon_data_pieces);
        } catch (const IconError&) {
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the write should have failed";
    EXPECT_EQ(testing::read_file(path), old_content);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace veskaro
