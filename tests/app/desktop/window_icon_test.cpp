// The window's icon: where it is looked for, and what happens when it cannot be used.
#include "app/desktop/window_icon.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QIcon>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <vector>

#include "icon/ico_writer.h"
#include "icon/naming.h"
#include "icon/png_encoder.h"
#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;
using veskaro::Bytes;
using veskaro::testing::TemporaryFolder;

TEST(WindowIcon, CandidatesFollowWhereTheProgramRuns) {
    TemporaryFolder install;
    // Qt's separators, which the candidates have on every system.
    const QString bin = QDir::fromNativeSeparators(
        QString::fromStdString(veskaro::path_to_utf8(install.path() / "bin")));
    fs::create_directories(install.path() / "bin");
    EXPECT_EQ(window_icon_candidates(bin),
              QStringList({"final_merged_icon.ico", bin + "/final_merged_icon.ico", ""}));

    fs::create_directories(install.path() / "share/veskaro");
    const QString share = QDir::fromNativeSeparators(
        QString::fromStdString(veskaro::path_to_utf8(install.path() / "share/veskaro")));
    EXPECT_EQ(window_icon_candidates(bin),
              QStringList({"final_merged_icon.ico", share + "/final_merged_icon.ico",
                           bin + "/final_merged_icon.ico"}));
}

// Looked for first in the folder the program runs in: the first found is taken, and a file there
// that is not an icon, or a folder of that name, leaves the default icon without a word.
TEST(WindowIcon, TheFirstFoundIsTakenAndFailsSilently) {
    TemporaryFolder folder;
    const fs::path previous_folder = fs::current_path();
    fs::current_path(folder.path());
    QMainWindow root;
    const std::string name = "final_merged_icon.ico";
    veskaro::testing::write_file(folder.path() / name, Bytes(40, 'x'));
    set_window_icon(&root);
    EXPECT_TRUE(root.windowIcon().availableSizes().isEmpty()) << "not an icon: the default";

    fs::remove(folder.path() / name);
    fs::create_directory(folder.path() / name);
    set_window_icon(&root);
    EXPECT_TRUE(root.windowIcon().availableSizes().isEmpty()) << "a folder: the default";

    fs::remove(folder.path() / name);
    const veskaro::RgbaImage picture = veskaro::testing::random_picture(32, 32, 1);
    const std::vector<veskaro::IconSize> sizes{{32, 32}};
    veskaro::write_ico_file(folder.path() / name, sizes,
                            std::vector<Bytes>{veskaro::encode_png(picture)});
    set_window_icon(&root);
    EXPECT_FALSE(root.windowIcon().availableSizes().isEmpty());
    fs::current_path(previous_folder);
}

}  // namespace
