// Where the window's icons go when no folder is chosen.
#include "app/window/output_folder.h"

#include <gtest/gtest.h>
#include <filesystem>

#include "icon/platform/platform.h"
#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;
using veskaro::testing::TemporaryFolder;

TEST(OutputFolder, TheStartFolderTakesIconsWhenWritableAndNotTheProgramsOwn) {
    TemporaryFolder start, program;
    EXPECT_TRUE(start_folder_takes_icons(start.path(), program.path()));
    EXPECT_FALSE(start_folder_takes_icons(start.path(), start.path()));
    EXPECT_FALSE(start_folder_takes_icons(start.path(), start.path() / "." / ""))
        << "another spelling of the same folder";
#ifndef _WIN32
    fs::permissions(start.path(),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    if (veskaro::platform::check_folder_writable(start.path())) {
        EXPECT_FALSE(start_folder_takes_icons(start.path(), program.path())) << "read-only";
    }  // else the tests run with the right to write anywhere (root)
    fs::permissions(start.path(), fs::perms::owner_write, fs::perm_options::add);
#endif
}

}  // namespace
