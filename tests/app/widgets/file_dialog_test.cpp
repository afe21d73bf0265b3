// The file dialog: Chinese under every locale, and on its screen whatever the scale.
#include "app/widgets/file_dialog.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLocale>
#include <QMainWindow>
#include <QScreen>
#include <QTreeView>
#include <chrono>
#include <thread>

#include "app/desktop/qt_texts_in_chinese.h"
#include "app/desktop/window_placement.h"
#include "app/texts.h"
#include "icon/naming.h"
#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;

// Checks the dialog that make_file_dialog builds, from its settings to the cells of its file list
// and its place on the screen, and then the few texts QtTextsInChinese supplies. The tests work on
// real widgets, so a QApplication has to exist before they run. The listing test also changes the
// default locale and the installed translators, which the whole process shares, and puts both back
// at its end.
const QString title = QStringLiteral("选择PNG图像文件");
const QString filters = QStringLiteral("PNG图像 (*.png);;所有文件 (*.*)");

TEST(FileDialog, OpensForOneExistingFileWithThePngFilterInForce) {
    QMainWindow root;
    const std::unique_ptr<QFileDialog> dialog = make_file_dialog(&root, title, filters);
    EXPECT_EQ(dialog->windowTitle(), title);
    // Qt separates filters with ";;", so the one string becomes two entries, and the first is the
    // one expected to be selected.
    EXPECT_EQ(dialog->nameFilters(), filters.split(";;"));
    EXPECT_EQ(dialog->selectedNameFilter(), "PNG图像 (*.png)");
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->parentWidget(), &root);
}

// Qt writes sizes and dates in the system's locale and leaves "Folder" untranslated; the dialog
// shows them in Chinese whatever the system's language.
TEST(FileDialog, ListsFilesInChineseUnderEveryLocale) {
    // A default-constructed QLocale takes the default of that moment, so it must be made before
    // setDefault for the last line to restore it.
    const QLocale previous_locale;
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QtTextsInChinese missing_qt_texts;
    // Qt keeps only a pointer to the translator and does not own it.
    QApplication::installTranslator(&missing_qt_texts);

    veskaro::testing::TemporaryFolder folder;
    fs::create_directory(folder / "icons");
    veskaro::testing::write_file(folder / "small.png", veskaro::Bytes(208, 1));
    // 21 × 256 = 5376 bytes, and 5376 / 1024 = 5.25, expected as "5.2 KB"; dividing by 1000 would
    // give 5.4 instead.
    veskaro::testing::write_file(folder / "large.png", veskaro::Bytes(21 * 256, 1));
    const QString path = QString::fromStdString(veskaro::path_to_utf8(folder.path()));

    QMainWindow root;
    const std::unique_ptr<QFileDialog> dialog = make_file_dialog(&root, title, filters);
    dialog->setDirectory(path);
    auto* files = dialog->findChild<QFileSystemModel*>();
    ASSERT_NE(files, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const QModelIndex listed = files->index(path);
    // QFileSystemModel reads a folder in the background and adds its rows through the event loop,
    // so the count grows only while events are processed. Three rows are awaited, one folder and
    // two files, and the deadline ends the wait if they don't come.
    while (files->rowCount(listed) < 3 && std::chrono::steady_clock::now() < deadline) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(files->rowCount(listed), 3);

    // The model's columns are name, size, type and date, in that order; index(path) gives column 0
    // and the others are its siblings.
    const auto row_of = [&](const QString& name) {
        const QModelIndex index = files->index(path + "/" + name);
        return std::array<QString, 4>{FileDetailsInChinese::cell_text(index.siblingAtColumn(0)),
                                      FileDetailsInChinese::cell_text(index.siblingAtColumn(1)),
                                      FileDetailsInChinese::cell_text(index.siblingAtColumn(2)),
                                      FileDetailsInChinese::cell_text(index.siblingAtColumn(3))};
    };
    // Taken from the model's own time in the default locale, now Chinese, so the expected text
    // holds whenever and in whatever time zone the test runs.
    const QString modified = QLocale().toString(
        files->lastModified(files->index(path + "/small.png")), QLocale::ShortFormat);
    EXPECT_EQ(row_of("icons")[2], "文件夹");
    EXPECT_EQ(row_of("icons")[1], "");
    EXPECT_EQ(row_of("small.png")[1], "208 字节");
    EXPECT_EQ(row_of("large.png")[1], "5.2 KB");
    EXPECT_EQ(row_of("small.png")[3], modified);
    EXPECT_TRUE(modified.contains('/')) << "年/月/日: " << modified.toStdString();
    for (const char* name : {"icons", "small.png", "large.png"}) {
        for (const QString& cell : row_of(name)) {
            for (const char* english : {"Folder", "bytes", "KiB", "AM", "PM"}) {
                EXPECT_FALSE(cell.contains(english)) << cell.toStdString();
            }
        }
    }
    QApplication::removeTranslator(&missing_qt_texts);
    QLocale::setDefault(previous_locale);
}

// Larger than its screen (a high scale on a small screen), the dialog is made smaller to fit it
// and placed on it, frame included.
TEST(FileDialog, FitsTheScreenItOpensOn) {
    QMainWindow root;
    root.resize(550, 682);
    root.show();
    const std::unique_ptr<QFileDialog> dialog = make_file_dialog(&root, title, filters);
    const QRect screen = root.screen()->availableGeometry();
    // Too large in both directions: an available area of 1920×1080 would give a dialog of
    // 3840×1180.
    dialog->resize(screen.width() * 2, screen.height() + 100);
    place_over_parent(dialog.get());
    dialog->show();
    // Lets the window system's answers to show() arrive, since the frame's size may not be known
    // before.
    QApplication::processEvents();
    EXPECT_TRUE(screen.contains(dialog->frameGeometry()))
        << dialog->frameGeometry().width() << "×" << dialog->frameGeometry().height();
    dialog->hide();
}

TEST(QtTexts, OnlyWhatQtsChineseLacksIsAnswered) {
    const QtTextsInChinese texts;
    EXPECT_EQ(texts.translate("QAbstractFileIconProvider", "Folder", "All other platforms", -1),
              "文件夹");
    EXPECT_EQ(texts.translate("QAbstractFileIconProvider", "Drive", nullptr, -1), "驱动器");
    // The same word under another context gets no answer. The result must be null, not just empty,
    // because null is what makes Qt go on to the next translator.
    EXPECT_TRUE(texts.translate("QFileDialog", "Folder", nullptr, -1).isNull());
    EXPECT_TRUE(texts.translate("QPlatformTheme", "OK", nullptr, -1).isNull());
}

}  // namespace
