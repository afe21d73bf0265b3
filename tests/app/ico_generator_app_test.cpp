// The window driven through its real widgets, with the dialogs answered by FakeDesktop.
#include "app/window/ico_generator_app.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QDropEvent>
#include <QFontInfo>
#include <QGlyphRun>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTextLayout>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <span>
#include <thread>

#include "app/desktop/emoji_size.h"
#include "app/desktop/fonts.h"
#include "app/desktop/window_icon.h"
#include "app/qt_picture.h"
#include "app/texts.h"
#include "app/widgets/eliding_label.h"
#include "app/widgets/name_entry.h"
#include "app/widgets/preview_strip.h"
#include "app/widgets/source_picture.h"
#include "app/window/output_folder.h"
#include "fake_desktop.h"
#include "icon/file_io.h"
#include "icon/ico_writer.h"
#include "icon/platform/platform.h"
#include "icon/png_encoder.h"
#include "icon/sources/picture_source.h"
#include "job_gate.h"
#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;
using veskaro::Bytes;
using veskaro::testing::TemporaryFolder;

const QString job_done_prefix = QStringLiteral("生成完成！");

class Window : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_folder = fs::current_path();
        fs::current_path(folder.path());
        log = std::make_shared<DesktopLog>();
        root = std::make_unique<QMainWindow>();
        app = std::make_unique<ICOGeneratorApp>(root.get(), setup());
        app->state().status_text.observe([this](const QString& text) { statuses.push_back(text); });
        statuses.clear();
    }

    // The window's stand-ins: the fake desktop, the held-open jobs and settings of the test's
    // own, never the user's; `program_folder` is the folder the window takes for the program's.
    WindowSetup setup(const fs::path& program_folder = {}) {
        return {.desktop = std::make_unique<FakeDesktop>(log),
                .settings = std::make_unique<StoredSettings>(std::make_unique<QSettings>(
                    QString::fromStdString(veskaro::path_to_utf8(settings_folder / "veskaro.ini")),
                    QSettings::IniFormat)),
                .svg_helper = veskaro::testing::svg_helper(),
                .program_folder = program_folder,
                .run_job = gate.job(),
                .run_set = gate.set()};
    }

    // A new window in place of the test's, as when the program starts again.
    void restart(const fs::path& program_folder = {}) {
        app.reset();
        root = std::make_unique<QMainWindow>();
        app = std::make_unique<ICOGeneratorApp>(root.get(), setup(program_folder));
        app->state().status_text.observe([this](const QString& text) { statuses.push_back(text); });
        statuses.clear();
    }

    void TearDown() override {
        app.reset();
        root.reset();
        fs::current_path(previous_folder);
    }

    // Runs the event loop until the job's report has run.
    void wait_until_idle() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!app->widgets().btn_generate->isEnabled() &&
               std::chrono::steady_clock::now() < deadline) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(app->widgets().btn_generate->isEnabled()) << "the job never reported";
    }

    // Runs the event loop until `done` holds; false when it never did.
    static bool wait_for(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }

    QString picture(const std::string& name, std::uint32_t width = 60, std::uint32_t height = 40) {
        veskaro::testing::write_file(folder / name,
                                     veskaro::testing::write_rgba_png(
                                         veskaro::testing::random_picture(width, height, 3, 4)));
        return path_of(name);
    }

    void choose(const QString& path) { choose(QStringList{path}); }
    void choose(const QStringList& paths) {
        log->file_choices.push_back(paths);
        app->select_file();
    }

    static void press(QWidget* widget, Qt::Key key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(widget, &down);
        QApplication::sendEvent(widget, &up);
    }

    // Enters `target` with `data` at its right end and drops it there, as the platform's drag
    // and drop does; true when the drop was taken, which must be as a copy.
    static bool drag_and_drop(QWidget* target, const QMimeData& data, Qt::DropActions actions) {
        const QPointF end(target->width() - 2, target->height() / 2);
        QDragEnterEvent enter(end.toPoint(), actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent drop(end, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
        return drop.isAccepted();
    }

    void generate() {
        app->widgets().btn_generate->click();
        wait_until_idle();
    }

    std::vector<std::string> icon_files() {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
            if (entry.path().extension() == ".ico") {
                names.push_back(veskaro::path_to_utf8(fs::relative(entry.path(), folder.path())));
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    QString path_of(const std::string& name) const {
        return native(folder.path() / veskaro::path_from_utf8(name));
    }

    // A path as the window shows it.
    static QString native(const fs::path& path) {
        return QDir::toNativeSeparators(QString::fromStdString(veskaro::path_to_utf8(path)));
    }
    static std::string native_string(const std::string& relative) {
        return veskaro::path_to_utf8(veskaro::path_from_utf8(relative).make_preferred());
    }

    // Right-clicks `tile` and gives the menu that opens.
    static QMenu* tile_menu(QWidget* tile) {
        const QPoint at(tile->width() / 2, tile->height() / 2);
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, tile->mapToGlobal(at));
        QApplication::sendEvent(tile, &click);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    // How many tiles of the preview show a picture.
    int shown_pictures() const {
        int shown = 0;
        for (const QLabel* tile : app->widgets().preview->findChildren<QLabel*>()) {
            if (!tile->pixmap().isNull()) ++shown;
        }
        return shown;
    }

    // The picture of the first entry of the icon `name` in the test's folder, PNG or BMP.
    veskaro::RgbaImage first_entry(const std::string& name) const {
        const Bytes icon = veskaro::testing::read_file(folder / name);
        const std::span<const std::uint8_t> entry = std::span(icon).subspan(
            veskaro::testing::read_u32(icon, 6 + 12), veskaro::testing::read_u32(icon, 6 + 8));
        const veskaro::IconSize size{icon[6] == 0 ? 256u : icon[6], icon[7] == 0 ? 256u : icon[7]};
        return veskaro::testing::begins_with_png_signature(entry)
                   ? veskaro::decode_picture(entry, "entry")
                   : veskaro::icon_entries_at(icon, name, std::span(&size, 1))[0];
    }

    bool idle() const {
        return app->widgets().btn_generate->isEnabled() &&
               app->widgets().progress->maximum() != 0 &&
               app->widgets().btn_generate->styleSheet().contains("#2ecc71");
    }

    TemporaryFolder folder;
    TemporaryFolder settings_folder;
    fs::path previous_folder;
    JobGate gate;  // outlives the window, whose jobs it may still hold
    std::shared_ptr<DesktopLog> log;
    std::unique_ptr<QMainWindow> root;
    std::unique_ptr<ICOGeneratorApp> app;
    std::vector<QString> statuses;
};

TEST_F(Window, OpensReadyWithItsTitleSizeAndControls) {
    EXPECT_EQ(root->windowTitle(), "Veskaro");
    EXPECT_EQ(root->width(), 550);
    EXPECT_EQ(app->state().png_path.get(), "");
    EXPECT_EQ(app->state().output_name.get(), "my_icon");
    EXPECT_EQ(app->widgets().status_label->text(), "就绪");
    EXPECT_EQ(app->widgets().sizes_label->text(), "包含尺寸: 16×16, 32×32, 48×48, 64×64, 128×128");
    EXPECT_EQ(app->widgets().sizes_label->palette().color(QPalette::WindowText), QColor("#27ae60"));
    EXPECT_EQ(app->widgets().btn_generate->text(), "⚡ 一键生成ICO文件");
    EXPECT_EQ(app->widgets().btn_generate->font().pointSize(), 12);
    EXPECT_TRUE(app->widgets().btn_generate->font().bold());
    EXPECT_TRUE(idle());
    EXPECT_EQ(app->widgets().progress->width(), 450);

    const QList<QAction*> menus = root->menuBar()->actions();
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0]->text(), "帮助");
    QStringList entries;
    for (QAction* action : menus[0]->menu()->actions()) entries << action->text();
    EXPECT_EQ(entries, QStringList({"使用说明", "关于"}));
}

TEST_F(Window, TextIsDrawnInSimplifiedChineseFamilies) {
    const QStringList families = {
        "微软雅黑",    "Noto Sans CJK SC", "Source Han Sans SC", "WenQuanYi Micro Hei",
        "PingFang SC", "Segoe UI Emoji",   "Noto Color Emoji",   "Apple Color Emoji"};
    const QFont font = window_font(10);
    EXPECT_EQ(font.families(), families);
    EXPECT_EQ(font.pointSize(), 10);
    for (const QWidget* widget : std::initializer_list<const QWidget*>{
             app->widgets().btn_generate, app->widgets().sizes_label,
             app->widgets().status_label}) {
        EXPECT_EQ(widget->font().families(), families) << widget->metaObject()->className();
    }
#ifndef Q_OS_WIN
    // The machine's face for the text is one of the list (fonts-noto-cjk is a dependency), not
    // a fallback chosen by the system's language. (On Windows the offscreen platform reads
    // fonts only from Qt's own folder, which a statically linked Qt does not have.)
    EXPECT_TRUE(families.contains(QFontInfo(font).family()))
        << QFontInfo(font).family().toStdString();
#endif
}

// What a screen reader says, and Chinese in the entry centred between its edges.
TEST_F(Window, TheEntryAndThePathReadWell) {
    auto* name_entry = root->findChild<QLineEdit*>();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(name_entry)->text(QAccessible::Name),
              "输出文件名");
    // The window shows a path with the system's separators (an absolute one: on Windows, a path
    // without a drive is taken on the current one).
    const QString path = QDir::toNativeSeparators(
        QDir::rootPath() + QString("很长的文件夹名称").repeated(12) + "/图标.png");
    choose(path);
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(app->widgets().path_label)->text(QAccessible::Name),
        path);

    // The program's font, as main() makes it the application's.
    name_entry->setFont(window_font(10));
    name_entry->setText("输出图标");
    const QImage entry = name_entry->grab().toImage();
    int top = -1, bottom = -1;
    for (int y = 3; y < entry.height() - 3; ++y) {
        for (int x = 3; x < entry.width() - 3; ++x) {
            if (qGray(entry.pixel(x, y)) >= 128) continue;
            if (top < 0) top = y;
            bottom = y;
        }
    }
    ASSERT_GE(top, 0) << "no text drawn";
    EXPECT_LE(std::abs(top - (entry.height() - 1 - bottom)), 2)
        << "rows above the text " << top << ", below " << entry.height() - 1 - bottom;
}

// The entry is 30 characters of its font wide, a character as wide as its "0", whenever the
// application font is set: main() sets it after the window exists, and a width taken from the
// font before then, or from the font's average width (Chinese glyphs' in a Chinese font), made
// the entry twice as wide under a Chinese locale. Its frame holds it with ".ico" beside it.
TEST_F(Window, TheNameEntryIsThirtyCharactersOfTheWindowsFont) {
    const QFont previous_font = QApplication::font();
    for (const bool font_set_first : {true, false}) {
        app.reset();
        root = std::make_unique<QMainWindow>();
        if (font_set_first) QApplication::setFont(window_font(10));
        app = std::make_unique<ICOGeneratorApp>(root.get(), setup());
        if (!font_set_first) QApplication::setFont(window_font(10));
        root->show();
        QApplication::processEvents();
        auto* name_entry = root->findChild<QLineEdit*>();
        const qreal thirty = 30 * QFontMetricsF(name_entry->font()).horizontalAdvance('0');
        EXPECT_EQ(QFontInfo(name_entry->font()).family(), QFontInfo(window_font(10)).family());
        EXPECT_GE(name_entry->width(), thirty + 4) << font_set_first;
        EXPECT_LE(name_entry->width(), thirty + 24) << font_set_first;

        const QWidget* frame_output = name_entry->parentWidget();
        QLabel* suffix = nullptr;
        for (QLabel* label : frame_output->findChildren<QLabel*>()) {
            if (label->text() == ".ico") suffix = label;
        }
        ASSERT_NE(suffix, nullptr);
        EXPECT_LE(suffix->geometry().left() + suffix->sizeHint().width(),
                  frame_output->contentsRect().right() - 20);
        root->hide();
        QApplication::setFont(previous_font);
    }
}

// A name too long for the entry shows, while the entry has no focus, its start and its end with
// the ellipsis between them, whole characters only; the whole name is there to edit.
TEST_F(Window, ALongNameInTheEntryIsShortenedInTheMiddle) {
    root->show();
    auto* name_entry = static_cast<NameEntry*>(root->findChild<QLineEdit*>());
    app->widgets().btn_generate->setFocus();
    const QString name = QString("图标名称很长").repeated(10) + "_end";
    app->model().set_output_name(name);
    EXPECT_EQ(name_entry->text(), name);
    const QString shown = name_entry->shown_text();
    const qsizetype ellipsis = shown.indexOf(QChar(0x2026));
    ASSERT_GT(ellipsis, 0) << shown.toStdString();
    EXPECT_TRUE(name.startsWith(shown.left(ellipsis)));
    EXPECT_TRUE(name.endsWith(shown.mid(ellipsis + 1)));
    EXPECT_TRUE(shown.endsWith("_end"));
    EXPECT_LE(QFontMetricsF(name_entry->font()).horizontalAdvance(shown),
              name_entry->contentsRect().width());

    app->model().set_output_name("my_icon");
    EXPECT_EQ(name_entry->shown_text(), "my_icon");
    root->hide();
}

TEST_F(Window, AClickWithoutAPictureOnlyShowsTheErrorBox) {
    app->widgets().btn_generate->click();
    QApplication::processEvents();
    EXPECT_EQ(log->boxes, (std::vector<ShownBox>{{"error", "错误", "请先选择PNG文件！"}}));
    EXPECT_TRUE(idle());
    EXPECT_TRUE(statuses.empty());
    EXPECT_TRUE(icon_files().empty());
}

TEST_F(Window, ChoosingAFileFillsPathStatusAndName) {
    app->model().set_output_name("typed by hand");
    const QString path = picture("my.logo.png");
    choose(path);
    EXPECT_EQ(log->dialog_requests,
              std::vector<QString>{"选择PNG图像文件|" + texts::file_dialog_filters() + "|several"});
    EXPECT_EQ(app->state().png_path.get(), path);
    EXPECT_EQ(app->state().status_text.get(), "已选择: my.logo.png");
    EXPECT_EQ(app->state().output_name.get(), "my.logo");
    EXPECT_EQ(app->widgets().path_label->text(), path);

    choose("");  // cancelled
    EXPECT_EQ(app->state().png_path.get(), path);
    EXPECT_EQ(app->state().status_text.get(), "已选择: my.logo.png");
    EXPECT_EQ(app->state().output_name.get(), "my.logo");
}

// The chosen picture shows beside the tiles as soon as it is read, drawn through the core as a
// job would, whatever its format, with its size and format under it; a file the job would refuse
// says so at once, in the core's words, and a set or another choice leaves nothing of it.
TEST_F(Window, ChoosingAPictureShowsItWithItsSizeAndFormat) {
    SourcePicture* shown = app->widgets().source_picture;
    EXPECT_FALSE(shown->isVisible());
    // A wide picture of one opaque colour: an SVG where the build draws SVG, else a PNG.
#if VESKARO_HAVE_SVG
    const std::string svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='90' height='30'>"
        "<rect width='90' height='30' fill='#3498db'/></svg>";
    veskaro::testing::write_file(folder / "wide.svg", Bytes(svg.begin(), svg.end()));
    const QString wide = path_of("wide.svg");
    const QString wide_caption = "90×30 SVG";
#else
    veskaro::RgbaImage opaque{90, 30, {}};
    for (int k = 0; k < 90 * 30; ++k)
        opaque.pixels.insert(opaque.pixels.end(), {52, 152, 219, 255});
    veskaro::testing::write_file(folder / "wide.png", veskaro::testing::write_rgba_png(opaque));
    const QString wide = path_of("wide.png");
    const QString wide_caption = "90×30 PNG";
#endif
    veskaro::testing::write_file(folder / "broken.png", Bytes(100, 'b'));
    // Its header whole, its pixels cut off: refused once the rows are read.
    const Bytes whole =
        veskaro::testing::write_rgba_png(veskaro::testing::random_picture(50, 50, 3, 4));
    veskaro::testing::write_file(folder / "cut.png", Bytes(whole.begin(), whole.begin() + 60));
    struct Case {
        QString path;
        QString caption;
        bool pictured;
    };
    const Case cases[] = {
        {picture("photo.png", 300, 200), "300×200 PNG", true},
        {wide, wide_caption, true},
        {path_of("broken.png"), texts::picture_unreadable, false},
        {path_of("cut.png"), texts::picture_unreadable, false},
    };
    root->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        choose(c.path);
        EXPECT_TRUE(shown->isVisible());
        ASSERT_TRUE(wait_for([&] {
            return shown->caption() == texts::picture_unreadable ||
                   (shown->caption() != texts::picture_reading && shown->shows_picture());
        })) << "saw: "
            << shown->caption().toStdString();
        EXPECT_EQ(shown->caption(), c.caption) << app->state().status_text.get().toStdString();
        EXPECT_EQ(shown->shows_picture(), c.pictured);
        if (!c.pictured) {
            // The reason is the job's own, said before any job runs.
            EXPECT_TRUE(app->state().status_text.get().startsWith("无法读取图片文件"))
                << app->state().status_text.get().toStdString();
            EXPECT_TRUE(app->state().status_text.get().contains(QFileInfo(c.path).fileName()));
            EXPECT_EQ(shown->toolTip(), app->state().status_text.get());
        }
    }
    // A non-square picture keeps its proportions in the box: drawn padded, its top rows clear.
    choose(wide);
    ASSERT_TRUE(wait_for([&] { return shown->shows_picture(); }));
    const QImage drawn = shown->findChildren<QLabel*>().front()->pixmap().toImage();
    EXPECT_EQ(qAlpha(drawn.pixel(drawn.width() / 2, 2)), 0);
    EXPECT_EQ(qAlpha(drawn.pixel(drawn.width() / 2, drawn.height() / 2)), 255);

    choose(QStringList{wide, path_of("photo.png")});
    EXPECT_FALSE(shown->isVisible()) << "a set";
    root->hide();
}

// No text sizes the window: a 300-character name is shortened in the status bar, and the path
// in the two-line path display, whose tooltip holds the whole path.
TEST_F(Window, ALongNameLeavesTheWindowsSizeAlone) {
    root->show();
    QApplication::processEvents();
    const QSize size = root->size();
    EXPECT_EQ(root->minimumSize(), QSize(0, 0)) << "the layout sets no minimum";

    const QString folder_path = QDir::rootPath() + QString("很长的文件夹名称").repeated(12);
    for (const QString& stem : {QString("图标").repeated(150), QString("icon").repeated(75)}) {
        // The window shows a path with the system's separators.
        const QString path = QDir::toNativeSeparators(folder_path + "/" + stem + ".png");
        choose(path);
        EXPECT_EQ(app->widgets().status_label->text(), "已选择: " + stem + ".png");
        // Then, as no such file is there, that it cannot be read, naming it: as long a text.
        ASSERT_TRUE(wait_for([&] { return !app->state().status_text.get().startsWith("已选择"); }));
        QApplication::processEvents();
        EXPECT_EQ(root->size(), size);
        const QString whole = app->widgets().status_label->text();
        EXPECT_TRUE(whole.contains(stem + ".png"));
        const QString shown = app->widgets().status_label->shown_text();
        EXPECT_TRUE(shown.startsWith(whole.left(4)) && shown.endsWith(whole.right(4)) &&
                    shown.contains("…"))
            << shown.toStdString();
        EXPECT_LE(app->widgets().status_label->fontMetrics().horizontalAdvance(shown),
                  app->widgets().status_label->width());
        EXPECT_LE(
            app->widgets()
                .status_label->mapTo(root.get(), QPoint(app->widgets().status_label->width(), 0))
                .x(),
            root->width());
        EXPECT_LE(app->widgets().path_label->width(), 450);
        const QString path_shown = app->widgets().path_label->shown_text();
        EXPECT_TRUE(path_shown.startsWith(QDir::toNativeSeparators(QDir::rootPath() + "很长的")) &&
                    path_shown.endsWith(".png") && path_shown.contains("…"))
            << path_shown.toStdString();
        const QStringList path_lines = app->widgets().path_label->shown_lines();
        EXPECT_EQ(path_lines.size(), 2);
        for (const QString& line : path_lines) {
            EXPECT_LE(QFontMetricsF(app->widgets().path_label->font()).horizontalAdvance(line),
                      app->widgets().path_label->contentsRect().width() + 1)
                << "no line of the path is cut: " << line.toStdString();
        }
        EXPECT_LE(app->widgets().path_label->lines_height(), app->widgets().path_label->height());
        EXPECT_EQ(app->widgets().path_label->parentWidget()->toolTip(), path);
    }
    const QString short_path = picture("short.png");
    choose(short_path);
    EXPECT_EQ(app->widgets().status_label->shown_text(), "已选择: short.png");
    EXPECT_EQ(app->widgets().path_label->shown_text(), short_path);
    root->hide();
}

// A drag from a file manager, dropped on the window or on the name entry (which takes dragged
// text of its own): one file is chosen as the dialog would choose it; several, or a folder (its
// pictures, by their names, none of its subfolders), are chosen as a set, whose icons are named
// after their pictures.
TEST_F(Window, DroppingFilesChoosesOneOrASet) {
    const QString first = picture("dropped.png");
    const QString second = picture("other.png");
    fs::create_directory(folder / "inner");
    picture("inner/deeper.png");
    veskaro::testing::write_file(folder / "notes.txt", Bytes(20, 'n'));
    const QString folder_path = QString::fromStdString(veskaro::path_to_utf8(folder.path()));
    struct DropCase {
        const char* name;
        QStringList paths;
        QStringList chosen;  // one picture, or a set
    };
    const DropCase cases[] = {
        {"two files", {second, first}, {second, first}},
        {"a folder", {folder_path}, {first, second}},
        {"one file", {first}, {first}},
    };
    auto* name_entry = root->findChild<QLineEdit*>();
    for (QWidget* target : {static_cast<QWidget*>(root.get()), static_cast<QWidget*>(name_entry)}) {
        for (const DropCase& drop_case : cases) {
            app->model().set_output_name("typed by hand");
            log->boxes.clear();
            QList<QUrl> urls;
            for (const QString& path : drop_case.paths) urls << QUrl::fromLocalFile(path);
            QMimeData data;
            data.setUrls(urls);
            data.setText(drop_case.paths.join('\n'));
            EXPECT_TRUE(drag_and_drop(target, data, Qt::CopyAction | Qt::MoveAction))
                << drop_case.name;
            QApplication::processEvents();
            EXPECT_TRUE(log->boxes.empty()) << drop_case.name;
            if (drop_case.chosen.size() == 1) {
                EXPECT_EQ(app->state().png_path.get(), first);
                EXPECT_TRUE(app->state().set_pictures.get().isEmpty());
                EXPECT_EQ(app->state().status_text.get(), "已选择: dropped.png");
                EXPECT_EQ(app->state().output_name.get(), "dropped");
                EXPECT_TRUE(name_entry->isEnabled());
            } else {
                EXPECT_EQ(app->state().png_path.get(), "") << drop_case.name;
                EXPECT_EQ(app->state().set_pictures.get(), drop_case.chosen) << drop_case.name;
                EXPECT_EQ(app->state().status_text.get(), "已选择: 2张图片");
                EXPECT_EQ(app->state().output_name.get(), "typed by hand");
                EXPECT_EQ(name_entry->text(), "（按各图片的文件名）");
                EXPECT_FALSE(name_entry->isEnabled());
            }
        }
    }
    EXPECT_EQ(name_entry->text(), "dropped");

    // What is not a local file is not taken by the window; dragged text still goes into the
    // entry.
    QMimeData web;
    web.setUrls({QUrl("https://example.org/logo.png")});
    EXPECT_FALSE(drag_and_drop(root.get(), web, Qt::CopyAction));
    QMimeData text;
    text.setText("_v2");
    EXPECT_TRUE(drag_and_drop(name_entry, text, Qt::CopyAction));
    EXPECT_EQ(app->state().output_name.get(), "dropped_v2");
    EXPECT_EQ(app->state().png_path.get(), first);
    EXPECT_TRUE(log->boxes.empty());
}

// The files a drag carries, counted each time the window asks for them.
class CountedFiles : public QMimeData {
  public:
    mutable int asked = 0;

  protected:
    QVariant retrieveData(const QString& type, QMetaType meta_type) const override {
        if (type == "text/uri-list") ++asked;
        return QMimeData::retrieveData(type, meta_type);
    }
};

// A drag's files come from another program, a round trip each time they are asked for, which a
// busy program can take long to answer: the window asks when the drag enters and at the drop,
// not at each of the moves between.
TEST_F(Window, ADragsFilesAreAskedForOnEnteringAndOnTheDrop) {
    const QString path = picture("dragged.png");
    CountedFiles data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPointF at(root->width() / 2, root->height() - 40);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(root.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    for (int move = 0; move < 20; ++move) {
        QDragMoveEvent over(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(root.get(), &over);
        EXPECT_TRUE(over.isAccepted()) << move;
    }
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(root.get(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(data.asked, 2);
    EXPECT_EQ(app->state().png_path.get(), path);
}

// `veskaro FILE`, as a file manager's "Open with" runs it, from the folder it runs in.
TEST_F(Window, APictureNamedAtStartUpIsChosen) {
    const QString path = picture("图标 one.png");
    app->model().open_paths({"图标 one.png"});
    EXPECT_EQ(app->state().png_path.get(), path);
    EXPECT_EQ(app->state().status_text.get(), "已选择: 图标 one.png");
    EXPECT_EQ(app->state().output_name.get(), "图标 one");
    QApplication::processEvents();
    EXPECT_TRUE(log->boxes.empty());

    app->model().open_paths({""});
    QApplication::processEvents();
    ASSERT_EQ(log->boxes.size(), 1u);
    EXPECT_EQ(log->boxes[0].title, "错误");
    EXPECT_EQ(app->state().png_path.get(), path);
}

TEST_F(Window, ASuccessfulJobReportsAndOffersTheFolder) {
    choose(picture("图 标.png", 128, 128));
    app->model().set_output_name("\u3000 app  ");
    log->yes_no_answers.push_back(true);

    app->widgets().btn_generate->click();
    EXPECT_FALSE(app->widgets().btn_generate->isEnabled());
    EXPECT_TRUE(app->widgets().btn_generate->styleSheet().contains("#95a5a6"));
    EXPECT_EQ(app->widgets().progress->maximum(), 0) << "the bar moves while the job runs";
    wait_until_idle();

    const auto file_size = fs::file_size(folder / "app.ico");
    const QString kb = texts::kilobytes_text(file_size);
    EXPECT_EQ(statuses,
              (std::vector<QString>{"已选择: 图 标.png", "正在生成ICO文件...", "正在处理PNG图像...",
                                    "正在创建5个尺寸...", "正在合并为ICO文件...",
                                    "生成完成！5个尺寸，大小: " + kb + " KB"}));
    EXPECT_EQ(log->boxes,
              (std::vector<ShownBox>{{"information", "生成成功！",
                                      "✅ ICO文件已生成成功！\n\n文件名：app.ico\n"
                                      "包含尺寸：16×16、32×32、48×48、64×64、128×128\n文件大小：" +
                                          QString::number(file_size) + " 字节"},
                                     {"question", "打开文件夹", "是否打开文件所在文件夹？"}}));
    EXPECT_EQ(
        log->opened_folders,
        std::vector<QString>{QString::fromStdString(veskaro::path_to_utf8(fs::current_path()))});
    EXPECT_TRUE(idle());

    const Bytes icon = veskaro::testing::read_file(folder / "app.ico");
    EXPECT_EQ(veskaro::testing::read_u16(icon, 4), 5u);
    EXPECT_EQ(icon_files(), std::vector<std::string>{"app.ico"});
}

// Made smaller than its contents (a high scale on a small screen), the window scrolls them
// instead of squeezing them.
TEST_F(Window, ASmallWindowScrollsItsContents) {
    root->resize(300, 300);
    root->show();
    QApplication::processEvents();
    // (A widget of a fixed height, such as a preview tile, the size of its picture, is not the
    // layout's to squeeze.)
    for (const QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->sizePolicy().verticalPolicy() == QSizePolicy::Ignored ||
            widget->minimumHeight() == widget->maximumHeight())
            continue;
        EXPECT_GE(widget->height(), widget->minimumSizeHint().height())
            << widget->metaObject()->className();
    }
    EXPECT_GE(app->widgets().btn_generate->height(),
              app->widgets().btn_generate->sizeHint().height());
    root->hide();
}

// The window opens as tall as its content in the fonts it is drawn with, the preview strip and the
// gap under it included, and as wide as its content where 550 pixels are too few: after a job the
// whole icon shows, nothing scrolls, and no spare band lies between the gap and the status bar.
// (Where the screen is smaller, show_on_screen makes the window fit, and its content scrolls.)
TEST_F(Window, OpensAsTallAsItsContentInAnyFont) {
    const QFont previous_font = QApplication::font();
    for (const int points : {9, 10, 14}) {
        QApplication::setFont(window_font(points));
        app.reset();
        root = std::make_unique<QMainWindow>();
        app = std::make_unique<ICOGeneratorApp>(root.get(), setup());
        root->show();
        choose(picture("p.png", 128, 128));  // nothing to note, which would take more lines
        generate();
        QApplication::processEvents();
        const auto* scroll_area = root->findChild<QScrollArea*>();
        const QWidget* viewport = scroll_area->viewport();
        EXPECT_GE(root->width(), 550) << points;
        EXPECT_FALSE(scroll_area->verticalScrollBar()->isVisible()) << points;
        EXPECT_FALSE(scroll_area->horizontalScrollBar()->isVisible()) << points;
        const QRect preview(app->widgets().preview->mapTo(viewport, QPoint(0, 0)),
                            app->widgets().preview->size());
        EXPECT_EQ(app->widgets().preview->findChildren<QLabel*>().size(), 5) << points;
        EXPECT_EQ(preview.bottom() + 1 + 10, viewport->height()) << points;
        EXPECT_GE(preview.top(), app->widgets().progress->mapTo(viewport, QPoint(0, 0)).y())
            << points;
        root->hide();
    }
    QApplication::setFont(previous_font);
}

// Space started the job on the focused generate button; while the job runs, the key repeated
// does nothing, and when the job ends, good or bad, the focus is back on the button, so Space or
// Enter generates again. Enter presses a focused button.
TEST_F(Window, TheFocusReturnsToTheGenerateButtonAfterAJob) {
    const QString good = picture("good.png");
    veskaro::testing::write_file(folder / "broken.png", Bytes(100, 'b'));
    const QString broken = QString::fromStdString(veskaro::path_to_utf8(folder / "broken.png"));
    root->show();
    QApplication::processEvents();
    for (const auto& [source, key] :
         {std::pair{good, Qt::Key_Space}, {broken, Qt::Key_Return}, {good, Qt::Key_Enter}}) {
        choose(source);
        app->widgets().btn_generate->setFocus();
        log->boxes.clear();
        press(app->widgets().btn_generate, key);
        EXPECT_FALSE(app->widgets().btn_generate->isEnabled()) << key;
        EXPECT_NE(root->focusWidget(), app->widgets().btn_generate);
        // The key again, as a key held a moment too long repeats it: it does nothing, and no
        // file dialog opens in the middle of the job.
        log->dialog_requests.clear();
        press(root->focusWidget(), key);
        EXPECT_TRUE(log->dialog_requests.empty()) << key;
        EXPECT_FALSE(app->widgets().btn_generate->isEnabled()) << key;
        wait_until_idle();
        EXPECT_EQ(log->boxes.size(), source == good ? 2u : 1u);
        EXPECT_EQ(root->focusWidget(), app->widgets().btn_generate) << key;
    }

    // Moved by the user during the job, the focus stays where it was put.
    choose(good);
    app->widgets().btn_generate->setFocus();
    gate.shut();
    app->widgets().btn_generate->click();
    auto* name_entry = root->findChild<QLineEdit*>();
    name_entry->setFocus();
    gate.open();
    wait_until_idle();
    EXPECT_EQ(root->focusWidget(), name_entry);

    auto* select_button = root->findChild<QPushButton*>();
    ASSERT_EQ(select_button->text(), "📂 选择PNG文件");
    select_button->setFocus();
    log->dialog_requests.clear();
    press(select_button, Qt::Key_Return);
    EXPECT_EQ(log->dialog_requests.size(), 1u);
    root->hide();
}

// After a success the strip shows the file's own pictures, left to right, at their real size;
// a new choice or a new job clears it, and a failure leaves it empty.
TEST_F(Window, ThePreviewShowsTheIconAsWritten) {
    const auto tiles = [this] { return app->widgets().preview->findChildren<QLabel*>(); };
    const auto pictures_shown = [this] { return shown_pictures(); };
    root->show();
    choose(picture("p.png", 90, 70));
    EXPECT_EQ(pictures_shown(), 0);
    const int strip_height = app->widgets().preview->height();
    generate();
    QApplication::processEvents();  // the tiles are laid out

    const Bytes icon = veskaro::testing::read_file(folder / "p.ico");
    ASSERT_EQ(tiles().size(), static_cast<qsizetype>(veskaro::ICON_SIZES.size()));
    for (std::size_t i = 0; i < veskaro::ICON_SIZES.size(); ++i) {
        const std::size_t entry = 6 + 16 * i;
        const veskaro::RgbaImage written = veskaro::decode_picture(
            std::span(icon).subspan(veskaro::testing::read_u32(icon, entry + 12),
                                    veskaro::testing::read_u32(icon, entry + 8)),
            "entry");
        const QImage expected(written.pixels.data(), static_cast<int>(written.width),
                              static_cast<int>(written.height), static_cast<int>(written.width) * 4,
                              QImage::Format_RGBA8888);
        QLabel* tile = tiles()[static_cast<qsizetype>(i)];
        const QSize size(static_cast<int>(veskaro::ICON_SIZES[i].width),
                         static_cast<int>(veskaro::ICON_SIZES[i].height));
        EXPECT_EQ(tile->pixmap().size(), size) << i;
        EXPECT_EQ(tile->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  expected.convertToFormat(QImage::Format_ARGB32_Premultiplied))
            << i;
        EXPECT_EQ(tile->toolTip(), QString("%1×%2 像素").arg(size.width()).arg(size.height()));
        const qreal ratio = tile->devicePixelRatioF();
        EXPECT_GE(tile->contentsRect().width() * ratio, size.width());
        // Around the picture, the checkerboard's squares are whole screen pixels of its two
        // colours at any scale factor, never a blend of them at a square's edge: its pattern is
        // made at the screen's resolution (one made of logical pixels is scaled on an X server
        // with its squares' edges blended), and drawn without a blend.
        const QPixmap pattern = tile->palette().brush(QPalette::Window).texture();
        EXPECT_EQ(pattern.devicePixelRatio(), ratio);
        EXPECT_EQ(pattern.width(), 2 * std::lround(8 * ratio));
        const QImage drawn = tile->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect inside = QRect(QPoint(0, 0), drawn.size()).adjusted(3, 3, -3, -3);  // no frame
        const QRect picture_area(
            QPoint((drawn.width() - size.width()) / 2, (drawn.height() - size.height()) / 2), size);
        int blended = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                if (picture_area.adjusted(-1, -1, 1, 1).contains(x, y)) continue;
                const QRgb pixel = drawn.pixel(x, y);
                if (pixel != qRgb(0xff, 0xff, 0xff) && pixel != qRgb(0xe5, 0xe8, 0xea)) ++blended;
            }
        }
        EXPECT_EQ(blended, 0) << "of the checkerboard's pixels of tile " << i << " at scale "
                              << ratio;
        if (i > 0) {
            const QLabel* left = tiles()[static_cast<qsizetype>(i) - 1];
            EXPECT_LT(left->geometry().right(), tile->x());
            EXPECT_EQ(left->geometry().bottom(), tile->geometry().bottom());
        }
    }
    EXPECT_EQ(app->widgets().preview->height(), strip_height) << "showing moves nothing";

    choose(picture("q.png"));
    EXPECT_EQ(pictures_shown(), 0) << "a new choice";
    generate();
    EXPECT_EQ(pictures_shown(), 5);
    app->widgets().btn_generate->click();
    EXPECT_EQ(pictures_shown(), 0) << "a new job";
    wait_until_idle();
    EXPECT_EQ(pictures_shown(), 5);
    veskaro::testing::write_file(folder / "broken.png", Bytes(100, 'b'));
    choose(QString::fromStdString(veskaro::path_to_utf8(folder / "broken.png")));
    generate();
    EXPECT_EQ(pictures_shown(), 0) << "a failure";
    EXPECT_EQ(tiles().size(), 5) << "the tiles of the sizes stay, empty";
    root->hide();
}

// A picture chosen while a job runs is not the one the finished icon was made from: the strip
// under it stays clear, and the success box still names the file written. Choosing the same
// picture again leaves it the picture of the icon.
TEST_F(Window, ThePreviewBelongsToThePictureShownAboveIt) {
    const QString first = picture("first.png");
    const QString second = picture("second.png");
    const std::pair<QString, bool> cases[] = {{second, false}, {first, true}};
    for (const auto& [chosen_during_job, preview_shown] : cases) {
        choose(first);
        log->boxes.clear();
        gate.shut();
        app->widgets().btn_generate->click();
        choose(chosen_during_job);
        gate.open();
        wait_until_idle();
        EXPECT_EQ(shown_pictures(), preview_shown ? 5 : 0) << chosen_during_job.toStdString();
        ASSERT_FALSE(log->boxes.empty());
        EXPECT_TRUE(log->boxes[0].text.contains("\n文件名：first.ico\n"))
            << log->boxes[0].text.toStdString();
        EXPECT_EQ(app->state().png_path.get(), chosen_during_job);
    }
}

TEST_F(Window, TheOutputNameBecomesTheFileName) {
    fs::create_directory(folder / "icons");
    const std::pair<QString, std::string> cases[] = {
        {"", "output.ico"},         {"\u3000\t ", "output.ico"},    {"my app", "my app.ico"},
        {"app.ico", "app.ico.ico"}, {"icons/app", "icons/app.ico"},
    };
    choose(picture("p.png"));
    for (const auto& [name, file] : cases) {
        log->boxes.clear();
        app->model().set_output_name(name);
        generate();
        EXPECT_TRUE(fs::exists(folder / file)) << file;
        ASSERT_FALSE(log->boxes.empty());
        EXPECT_TRUE(log->boxes[0].text.contains("\n文件名：" + QString::fromStdString(file) + "\n"))
            << log->boxes[0].text.toStdString();
    }
}

TEST_F(Window, AnExistingFileIsReplacedAndMeasuredAnew) {
    // An icon, so no question comes first: a large one of random pixels.
    const std::vector<veskaro::IconSize> large{{256, 256}};
    veskaro::write_ico_file(
        folder / "app.ico", large,
        std::vector<Bytes>{veskaro::encode_png(veskaro::testing::random_picture(256, 256, 9))});
    ASSERT_GT(fs::file_size(folder / "app.ico"), 200000u);
    choose(picture("p.png"));
    app->model().set_output_name("app");
    generate();
    const auto file_size = fs::file_size(folder / "app.ico");
    EXPECT_LT(file_size, 200000u);
    EXPECT_TRUE(log->boxes[0].text.endsWith("文件大小：" + QString::number(file_size) + " 字节"));
}

TEST_F(Window, FailuresReportTheMessageAndWriteNothing) {
    veskaro::testing::write_file(folder / "notes.png", Bytes(64, 'x'));
    choose(QString::fromStdString(veskaro::path_to_utf8(folder / "notes.png")));
    generate();
    EXPECT_EQ(statuses.back(), "生成失败");
    EXPECT_EQ(statuses[statuses.size() - 2], "正在处理PNG图像...");
    ASSERT_EQ(log->boxes.size(), 1u);
    EXPECT_EQ(log->boxes[0].kind, "error");
    EXPECT_EQ(log->boxes[0].title, "生成失败");
    EXPECT_TRUE(log->boxes[0].text.startsWith("❌ 生成过程中出现错误：\n\n无法读取图片文件"))
        << log->boxes[0].text.toStdString();
    EXPECT_TRUE(log->boxes[0].text.contains("notes.png"));
    EXPECT_TRUE(idle());

    log->boxes.clear();
    choose(picture("good.png"));
    app->model().set_output_name("missing folder/app");
    generate();
    EXPECT_EQ(app->state().status_text.get(), "生成失败");
    ASSERT_EQ(log->boxes.size(), 1u);
    EXPECT_TRUE(log->boxes[0].text.contains("missing folder")) << log->boxes[0].text.toStdString();
    EXPECT_FALSE(fs::exists(folder / "missing folder"));
    EXPECT_TRUE(icon_files().empty());
}

// Whatever the job throws ends it with the failure report: the core's sentence unchanged, the
// sentence for memory that ran out, and one of the window's own for anything else.
TEST_F(Window, EveryWayAJobCanFailIsReported) {
    choose(picture("p.png"));
    const QString core_sentence = QStringLiteral("无法读取图片文件“p.png”：文件已损坏");
    const std::pair<std::function<void()>, QString> cases[] = {
        {[core_sentence] { throw veskaro::IconError(core_sentence.toStdString()); }, core_sentence},
        {[] { throw std::bad_alloc(); }, "内存不足，无法完成生成"},
        {[] { throw 42; }, "未知错误"},
    };
    for (const auto& [failure, message] : cases) {
        gate.fail(failure);
        log->boxes.clear();
        statuses.clear();
        generate();
        EXPECT_EQ(statuses,
                  (std::vector<QString>{"正在生成ICO文件...", "正在处理PNG图像...", "生成失败"}))
            << message.toStdString();
        EXPECT_EQ(
            log->boxes,
            (std::vector<ShownBox>{{"error", "生成失败", "❌ 生成过程中出现错误：\n\n" + message}}));
        EXPECT_TRUE(idle());
    }
    EXPECT_TRUE(icon_files().empty());
}

#if VESKARO_HAVE_SVG
// An SVG whose drawing crashes librsvg, or outgrows its memory, ends its own process, not the
// window's: each job reports why, writes nothing, and the window goes on to the next.
TEST_F(Window, AnSvgThatCannotBeDrawnSafelyFailsAndTheWindowGoesOn) {
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>";
    const std::string kernel = [] {
        std::string values;
        for (int k = 0; k < 21 * 21; ++k) values += "1 ";
        return values;
    }();
    const std::vector<std::pair<std::string, std::string>> documents = {
        {"crash.svg", svg + "<filter id='f'><feConvolveMatrix order='21' kernelMatrix='" + kernel +
                          "'/></filter><rect width='100' height='100' filter='url(#f)'/></svg>"},
#ifndef _WIN32
        // An SVG picture inside, drawn by gdk-pixbuf's SVG reader (librsvg's own), which Windows'
        // gdk-pixbuf lacks: there the picture is left out, and wine holds no memory limit.
        {"huge.svg", svg + "<image width='100' height='100' href='data:image/svg+xml;utf8,"
                           "&lt;svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30000\" "
                           "height=\"30000\"&gt;&lt;rect width=\"30000\" height=\"30000\"/&gt;"
                           "&lt;/svg&gt;'/></svg>"},
#endif
    };
    for (const auto& [name, document] : documents) {
        veskaro::testing::write_file(folder / name, Bytes(document.begin(), document.end()));
        choose(QString::fromStdString(veskaro::path_to_utf8(folder / name)));
        log->boxes.clear();
        generate();
        EXPECT_EQ(app->state().status_text.get(), "生成失败") << name;
        ASSERT_EQ(log->boxes.size(), 1u) << name;
        EXPECT_TRUE(log->boxes[0].text.contains("这个SVG无法安全绘制："))
            << log->boxes[0].text.toStdString();
        EXPECT_TRUE(idle());
    }
    EXPECT_TRUE(icon_files().empty());

    choose(picture("good.png"));
    app->model().set_output_name("good");
    generate();
    EXPECT_TRUE(app->state().status_text.get().startsWith(job_done_prefix));
    EXPECT_EQ(icon_files(), std::vector<std::string>{"good.ico"});
}
#endif

// A picture named like its own icon is never written over: the job refuses before any work.
TEST_F(Window, TheSourceItselfIsNeverTheOutput) {
    const QString path = picture("self.ico");
    const Bytes before = veskaro::testing::read_file(folder / "self.ico");
    choose(path);
    EXPECT_EQ(app->state().output_name.get(), "self");
    generate();
    EXPECT_EQ(app->state().status_text.get(), "生成失败");
    ASSERT_EQ(log->boxes.size(), 1u);
    EXPECT_TRUE(log->boxes[0].text.contains("本身")) << log->boxes[0].text.toStdString();
    EXPECT_EQ(veskaro::testing::read_file(folder / "self.ico"), before);
}

TEST_F(Window, AnotherChoiceDuringAJobWaitsForTheNextJob) {
    const QString first = picture("first.png");
    const QString second = picture("second.png");
    choose(first);
    gate.shut();
    app->widgets().btn_generate->click();
    choose(second);
    EXPECT_EQ(app->state().output_name.get(), "second");
    gate.open();
    wait_until_idle();
    EXPECT_EQ(icon_files(), std::vector<std::string>{"first.ico"});
    EXPECT_TRUE(app->state().status_text.get().startsWith(job_done_prefix));
    const auto choice = std::find(statuses.begin(), statuses.end(), "已选择: second.png");
    ASSERT_NE(choice, statuses.end());
    EXPECT_NE(choice + 1, statuses.end()) << "the job's own texts follow the new choice";

    generate();
    EXPECT_EQ(icon_files(), (std::vector<std::string>{"first.ico", "second.ico"}));
}

TEST_F(Window, ASourceThatVanishesOrTurnsIntoAFolderIsReported) {
    const QString path = picture("gone.png");
    choose(path);
    fs::remove(folder / "gone.png");
    generate();
    EXPECT_EQ(app->state().status_text.get(), "生成失败");
    ASSERT_EQ(log->boxes.size(), 1u);
    EXPECT_TRUE(log->boxes[0].text.contains("gone.png”：文件不存在"))
        << log->boxes[0].text.toStdString();

    fs::create_directory(folder / "gone.png");
    log->boxes.clear();
    generate();
    ASSERT_EQ(log->boxes.size(), 1u);
    EXPECT_TRUE(log->boxes[0].text.contains("文件夹")) << log->boxes[0].text.toStdString();
    EXPECT_TRUE(icon_files().empty());
}

// Twenty jobs in a row, good and broken by turns: after each report the window is idle and
// says what happened.
TEST_F(Window, TwentyJobsInARowLeaveTheWindowCorrect) {
    const QString good = picture("good.png", 300, 200);
    veskaro::testing::write_file(folder / "broken.png", Bytes(500, 'b'));
    const QString broken = QString::fromStdString(veskaro::path_to_utf8(folder / "broken.png"));
    for (int job = 0; job < 20; ++job) {
        const bool succeeds = job % 2 == 0;
        choose(succeeds ? good : broken);
        log->boxes.clear();
        generate();
        EXPECT_TRUE(idle()) << "job " << job;
        if (succeeds) {
            EXPECT_TRUE(app->state().status_text.get().startsWith(job_done_prefix))
                << "job " << job;
            ASSERT_EQ(log->boxes.size(), 2u) << "job " << job;
            EXPECT_EQ(log->boxes[0].title, "生成成功！");
        } else {
            EXPECT_EQ(app->state().status_text.get(), "生成失败") << "job " << job;
            ASSERT_EQ(log->boxes.size(), 1u) << "job " << job;
            EXPECT_EQ(log->boxes[0].title, "生成失败");
        }
    }
    EXPECT_EQ(icon_files(), std::vector<std::string>{"good.ico"});
}

TEST_F(Window, AFolderThatCannotBeOpenedIsSaid) {
    choose(picture("p.png"));
    log->yes_no_answers.push_back(true);
    log->open_folder_works = false;
    generate();
    ASSERT_EQ(log->boxes.size(), 3u);
    EXPECT_EQ(log->boxes[2].kind, "warning");
    EXPECT_EQ(log->boxes[2].title, "打开文件夹");

    log->boxes.clear();
    log->opened_folders.clear();
    generate();  // answered no
    EXPECT_EQ(log->boxes.size(), 2u);
    EXPECT_TRUE(log->opened_folders.empty());
}

TEST_F(Window, HelpAndAboutShowTheirTextsAnyTime) {
    choose(picture("p.png"));
    gate.shut();
    app->widgets().btn_generate->click();
    app->show_about();
    app->show_about();
    app->show_help();
    EXPECT_FALSE(app->widgets().btn_generate->isEnabled()) << "the boxes leave the job alone";
    gate.open();
    wait_until_idle();
    ASSERT_GE(log->boxes.size(), 3u);
    EXPECT_EQ(log->boxes[0], (ShownBox{"information", "关于", texts::about_text}));
    EXPECT_EQ(log->boxes[1], log->boxes[0]);
    EXPECT_EQ(log->boxes[2], (ShownBox{"information", "使用说明", texts::help_text}));
}

// Closing the window during a job, as a user does: the program's event loop ends at once, while
// the worker waits in the job, which then runs to its end; nothing of the job is shown after. What
// the worker leaves is whole or nothing: the icon complete, no temporary file, never part of an
// icon. (The sanitizer builds also check that the worker touches nothing of the window that is
// gone.)
TEST_F(Window, ClosingDuringAJobEndsTheProgramAndLeavesNoPartOfAFile) {
    choose(picture("closing.png"));
    app->model().set_output_name("closing");
    root->show();
    gate.shut();
    app->widgets().btn_generate->click();
    ASSERT_TRUE(gate.job_waiting()) << "the job did not start";
    QTimer::singleShot(0, root.get(), [this] { root->close(); });
    EXPECT_EQ(QApplication::exec(), 0) << "the program's event loop ends with its last window";
    app.reset();
    root.reset();
    gate.open();

    const fs::path icon = folder / "closing.ico";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!fs::exists(icon) && std::chrono::steady_clock::now() < deadline) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(fs::exists(icon)) << "the worker, left to run in this process, never finished";
    const Bytes file = veskaro::testing::read_file(icon);
    ASSERT_GE(file.size(), 86u);
    ASSERT_EQ(veskaro::testing::read_u16(file, 4), veskaro::ICON_SIZES.size());
    for (std::size_t k = 0; k < veskaro::ICON_SIZES.size(); ++k) {
        const std::size_t length = veskaro::testing::read_u32(file, 6 + 16 * k + 8);
        const std::size_t offset = veskaro::testing::read_u32(file, 6 + 16 * k + 12);
        ASSERT_LE(offset + length, file.size()) << "entry " << k << " ends past the file";
        const veskaro::RgbaImage image = veskaro::decode_picture(
            std::span(file).subspan(offset, length), "entry " + std::to_string(k));
        EXPECT_EQ(image.width, veskaro::ICON_SIZES[k].width);
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        left.push_back(veskaro::path_to_utf8(entry.path().filename()));
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"closing.ico", "closing.png"}));
    QApplication::processEvents();
    EXPECT_TRUE(log->boxes.empty()) << "a report of a window that is gone was shown";
}

// A set's long names are each shortened in the path display, keeping their suffixes, rather
// than the list losing its middle.
TEST_F(Window, ASetsLongNamesEachKeepTheirSuffix) {
    // Longer than any font lets the line show whole, wherever the tests run.
    const std::string long_stem =
        "a picture with a rather long name, drawn for the icon 图标, which no window shows whole "
        "in a line of any font";
    const QStringList chosen = {picture(long_stem + " one.png"), picture(long_stem + " two.png"),
                                picture("short.png")};
    root->show();
    choose(chosen);
    QApplication::processEvents();
    const QString shown = app->widgets().path_label->shown_text();
    ASSERT_TRUE(shown.startsWith("3张图片：")) << shown.toStdString();
    const QStringList names = shown.mid(5).split("、");
    ASSERT_EQ(names.size(), 3) << shown.toStdString();
    for (int k = 0; k < 2; ++k) {
        EXPECT_TRUE(names[k].startsWith("a pi") && names[k].contains(QChar(0x2026)) &&
                    names[k].endsWith(k == 0 ? " one.png" : " two.png"))
            << names[k].toStdString();
    }
    EXPECT_EQ(names[2], "short.png");
    root->hide();
}

// Several pictures chosen in the dialog are a set: the name entry says each icon is named after
// its picture; the set runs on workers, the bar and the status counting the pictures; a picture
// that fails does not stop the others; one box sums up, failures with their reasons, and offers
// the folder; the preview shows the last icon made. One picture chosen again is the one-picture
// form as before.
TEST_F(Window, ASetMakesEachPictureIntoItsOwnIconAndSumsUp) {
    const QString first = picture("a.png");
    veskaro::testing::write_file(folder / "broken.png", Bytes(100, 'b'));
    const QString broken = path_of("broken.png");
    const QString last = picture("c.png");
    choose(QStringList{first, broken, last});
    EXPECT_EQ(app->state().set_pictures.get(), QStringList({first, broken, last}));
    EXPECT_EQ(app->state().png_path.get(), "");
    EXPECT_EQ(app->state().status_text.get(), "已选择: 3张图片");
    EXPECT_EQ(app->widgets().path_label->text(), "3张图片：a.png、broken.png、c.png");
    EXPECT_EQ(app->widgets().name_entry->text(), "（按各图片的文件名）");
    EXPECT_FALSE(app->widgets().name_entry->isEnabled());
    EXPECT_EQ(app->widgets().output_path_label->text(),
              native(fs::current_path() / veskaro::path_from_utf8("（按各图片的文件名）.ico")));

    log->yes_no_answers.push_back(true);
    gate.shut();
    app->widgets().btn_generate->click();
    EXPECT_FALSE(app->widgets().btn_generate->isEnabled());
    EXPECT_EQ(app->widgets().progress->maximum(), 3) << "the bar counts the pictures";
    ASSERT_TRUE(gate.job_waiting());
    app->show_about();  // the window answers while the set runs
    EXPECT_EQ(log->boxes.size(), 1u);
    log->boxes.clear();
    gate.open();
    wait_until_idle();

    QStringList progress, names;
    for (const QString& status : statuses) {
        if (!status.startsWith("正在生成 ")) continue;
        progress << status.section("：", 0, 0);
        names << status.section("：", 1);
    }
    EXPECT_EQ(progress, QStringList({"正在生成 1/3", "正在生成 2/3", "正在生成 3/3"}));
    names.sort();
    EXPECT_EQ(names, QStringList({"a.png", "broken.png", "c.png"}));
    EXPECT_EQ(statuses.back(), "生成结束：2个成功，1个失败");
    ASSERT_EQ(log->boxes.size(), 2u);
    EXPECT_EQ(log->boxes[0].kind, "warning");
    EXPECT_EQ(log->boxes[0].title, "部分图片生成失败");
    const QString expected_start =
        "已生成2个ICO文件，1张图片失败：\n\n文件夹：" + native(fs::current_path()) +
        "\n包含尺寸：16×16、32×32、48×48、64×64、128×128\n\n- broken.png：无法读取图片文件";
    EXPECT_TRUE(log->boxes[0].text.startsWith(expected_start)) << log->boxes[0].text.toStdString();
    EXPECT_EQ(log->boxes[1], (ShownBox{"question", "打开文件夹", "是否打开文件所在文件夹？"}));
    EXPECT_EQ(log->opened_folders, std::vector<QString>{native(fs::current_path())});
    EXPECT_TRUE(idle());
    EXPECT_EQ(icon_files(), (std::vector<std::string>{"a.ico", "c.ico"}));
    for (const char* icon : {"a.ico", "c.ico"}) {
        EXPECT_EQ(veskaro::testing::read_u16(veskaro::testing::read_file(folder / icon), 4), 5u);
    }
    EXPECT_EQ(shown_pictures(), 5) << "the last icon made";

    choose(first);
    EXPECT_TRUE(app->state().set_pictures.get().isEmpty());
    EXPECT_EQ(app->state().png_path.get(), first);
    EXPECT_EQ(app->state().status_text.get(), "已选择: a.png");
    EXPECT_EQ(app->widgets().name_entry->text(), "a");
    EXPECT_TRUE(app->widgets().name_entry->isEnabled());
    EXPECT_EQ(app->widgets().path_label->text(), first);
    EXPECT_EQ(shown_pictures(), 0);
}

// What the picture gave the icon: in the status bar after a job, in a set's summary for each
// picture; the success box says what it always says.
TEST_F(Window, TheStatusAndASetsSummaryTellWhatThePictureGave) {
    const QString stretched = QStringLiteral(
        "图片是 60×40 像素，不是正方形，已拉伸成正方形（不想拉伸，请勾选“保持原图比例”）");
    const QString enlarged = QStringLiteral(
        "图片只有 60×40 像素，48×48、64×64、128×128 是放大而成的，会发虚；请换用更大的图片或SVG");
    choose(QStringList{picture("large.png", 128, 128), picture("small.png")});
    log->yes_no_answers.push_back(false);
    generate();
    EXPECT_EQ(app->state().status_text.get(), "生成完成！2个ICO文件");
    ASSERT_EQ(log->boxes.size(), 2u);
    EXPECT_EQ(log->boxes[0].text, "✅ 已生成2个ICO文件！\n\n文件夹：" + native(fs::current_path()) +
                                      "\n包含尺寸：16×16、32×32、48×48、64×64、128×128"
                                      "\n\n注意：\n- small.png：" +
                                      stretched + "\n- small.png：" + enlarged);

    // Shown whole: the status bar takes the lines it needs, and the window grows for them (here
    // from a height that leaves the content no spare room).
    root->show();
    root->resize(root->width(), 300);
    QApplication::processEvents();
    const ElidingLabel* status_label = app->widgets().status_label;
    const int one_line = status_label->height();
    for (const bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "padded" : "stretched");
        if (pad) app->widgets().pad_choice->click();
        choose(path_of("small.png"));
        log->boxes.clear();
        log->yes_no_answers.push_back(false);
        const int height_before = root->height();
        generate();
        QApplication::processEvents();
        EXPECT_EQ(status_label->shown_text(), status_label->text());
        EXPECT_GE(status_label->shown_lines().size(), 2);
        EXPECT_GT(status_label->height(), one_line);
        EXPECT_EQ(root->height() - height_before, status_label->height() - one_line);
        const auto file_size = fs::file_size(folder / "small.ico");
        const QString done =
            "生成完成！5个尺寸，大小: " + texts::kilobytes_text(file_size) + " KB；";
        EXPECT_EQ(app->state().status_text.get(),
                  pad ? done +
                            "图片只有 60×40 像素，64×64、128×128 是放大而成的，会发虚；请换用更大"
                            "的图片或SVG"
                      : done + stretched + "；" + enlarged);
        ASSERT_FALSE(log->boxes.empty());
        EXPECT_EQ(log->boxes[0].text,
                  "✅ ICO文件已生成成功！\n\n文件名：small.ico\n"
                  "包含尺寸：16×16、32×32、48×48、64×64、128×128\n文件大小：" +
                      QString::number(file_size) + " 字节");
        // The next status is one line again.
        choose(path_of("small.png"));
        QApplication::processEvents();
        EXPECT_EQ(status_label->height(), one_line);
    }
    root->hide();
}

// A set of which nothing could be made: the error box lists every failure, and no folder is
// offered.
TEST_F(Window, ASetOfWhichNothingIsMadeOffersNoFolder) {
    veskaro::testing::write_file(folder / "x.png", Bytes(100, 'x'));
    veskaro::testing::write_file(folder / "y.png", Bytes(100, 'y'));
    choose(QStringList{path_of("x.png"), path_of("y.png")});
    generate();
    EXPECT_EQ(app->state().status_text.get(), "生成结束：0个成功，2个失败");
    ASSERT_EQ(log->boxes.size(), 1u);
    EXPECT_EQ(log->boxes[0].kind, "error");
    EXPECT_EQ(log->boxes[0].title, "生成失败");
    EXPECT_TRUE(log->boxes[0].text.startsWith("❌ 2张图片都没有生成ICO文件："));
    EXPECT_TRUE(log->boxes[0].text.contains("\n- x.png：") &&
                log->boxes[0].text.contains("\n- y.png："))
        << log->boxes[0].text.toStdString();
    EXPECT_TRUE(icon_files().empty());
}

// `veskaro A B` and `veskaro FOLDER` choose a set, as a drop does; a folder without pictures is
// said to have none.
TEST_F(Window, SeveralPicturesOrAFolderNamedAtStartUpAreASet) {
    const QString a = picture("a.png");
    const QString b = picture("b.png");
    app->model().open_paths({"a.png", "b.png"});
    EXPECT_EQ(app->state().set_pictures.get(), QStringList({a, b}));
    fs::create_directory(folder / "one");
    const QString inside = picture("one/only.png");
    app->model().open_paths({"one"});
    EXPECT_EQ(app->state().set_pictures.get(), QStringList{inside}) << "a folder is a set";
    QApplication::processEvents();
    EXPECT_TRUE(log->boxes.empty());

    fs::create_directory(folder / "empty");
    app->model().open_paths({"empty"});
    QApplication::processEvents();
    ASSERT_EQ(log->boxes.size(), 1u);
    EXPECT_EQ(log->boxes[0].title, "错误");
    EXPECT_TRUE(log->boxes[0].text.startsWith("所选的文件和文件夹里没有可以转换的图片"));
    EXPECT_EQ(app->state().set_pictures.get(), QStringList{inside});
}

// Closing the window while a set runs ends the program at once; the pictures already started
// are finished whole, no further one is started, and nothing of a file is left.
TEST_F(Window, ClosingDuringASetEndsTheProgramAndStartsNoFurtherPicture) {
    const int count = static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) + 2;
    QStringList pictures;
    for (int k = 0; k < count; ++k) pictures << picture(std::to_string(k) + ".png");
    choose(pictures);
    root->show();
    gate.shut();
    app->widgets().btn_generate->click();
    ASSERT_TRUE(gate.job_waiting()) << "the set did not start";
    QTimer::singleShot(0, root.get(), [this] { root->close(); });
    EXPECT_EQ(QApplication::exec(), 0) << "the program's event loop ends with its last window";
    app.reset();
    root.reset();
    gate.open();
    ASSERT_TRUE(gate.sets_ended()) << "the set, left to run in this process, never ended";

    const int started = gate.pictures_started();
    EXPECT_LT(started, count);
    const std::vector<std::string> icons = icon_files();
    EXPECT_EQ(static_cast<int>(icons.size()), started);
    for (const std::string& icon : icons) {
        EXPECT_EQ(veskaro::testing::read_u16(veskaro::testing::read_file(folder / icon), 4), 5u)
            << icon;
    }
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path())) ++files;
    EXPECT_EQ(files, pictures.size() + icons.size()) << "no temporary file is left";
    QApplication::processEvents();
    EXPECT_TRUE(log->boxes.empty()) << "a report of a window that is gone was shown";
}

// The choice under the sizes line: the standard five by default; another set changes the line,
// the preview's tiles, the job and its texts; the choice is there again at the next start.
TEST_F(Window, TheChoiceOfSizesIsFollowedAndRemembered) {
    QComboBox* choice = app->widgets().size_choice;
    QStringList captions;
    for (int k = 0; k < choice->count(); ++k) captions << choice->itemText(k);
    EXPECT_EQ(captions, QStringList({"标准（16–128）", "加上256×256（Windows资源管理器的大图标）",
                                     "Windows全套（16、20、24、32、40、48、64、96、128、256）"}));
    EXPECT_EQ(choice->currentIndex(), 0);
    root->show();
    QApplication::processEvents();

    choice->setFocus();
    press(choice, Qt::Key_End);  // the last choice, as the keyboard chooses it
    EXPECT_EQ(app->state().size_set.get(), "windows");
    EXPECT_EQ(app->widgets().sizes_label->text(),
              "包含尺寸: 16×16, 20×20, 24×24, 32×32, 40×40, 48×48, 64×64, 96×96, 128×128, "
              "256×256");
    EXPECT_EQ(app->widgets().preview->findChildren<QLabel*>().size(), 10);
    QApplication::processEvents();
    const auto* scroll_area = root->findChild<QScrollArea*>();
    EXPECT_FALSE(scroll_area->horizontalScrollBar()->isVisible()) << "the window widens";
    EXPECT_GE(choice->width(), QFontMetrics(choice->font()).horizontalAdvance(captions[2]));

    choose(picture("p.png", 300, 300));
    generate();
    const auto file_size = fs::file_size(folder / "p.ico");
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "正在创建10个尺寸..."), statuses.end());
    EXPECT_EQ(app->state().status_text.get(),
              "生成完成！10个尺寸，大小: " + texts::kilobytes_text(file_size) + " KB");
    ASSERT_FALSE(log->boxes.empty());
    EXPECT_TRUE(log->boxes[0].text.contains(
        "\n包含尺寸：16×16、20×20、24×24、32×32、40×40、48×48、64×64、96×96、128×128、256×256\n"));
    EXPECT_EQ(veskaro::testing::read_u16(veskaro::testing::read_file(folder / "p.ico"), 4), 10u);
    EXPECT_EQ(shown_pictures(), 10);
    const QLabel* largest = app->widgets().preview->findChildren<QLabel*>().back();
    EXPECT_EQ(largest->toolTip(), "256×256 像素（按1/2大小显示）");
    EXPECT_EQ(largest->pixmap().size(), QSize(128, 128));
    root->hide();

    restart();
    EXPECT_EQ(app->state().size_set.get(), "windows");
    EXPECT_EQ(app->widgets().size_choice->currentIndex(), 2);
    app->widgets().size_choice->setFocus();
    press(app->widgets().size_choice, Qt::Key_Home);
    restart();
    EXPECT_EQ(app->state().size_set.get(), "standard");
    EXPECT_EQ(app->widgets().preview->findChildren<QLabel*>().size(), 5);
}

// "保持原图比例（补透明边）", off by default: a picture wider than high is stretched to each
// square size, or centred on a transparent square.
TEST_F(Window, ThePadChoiceKeepsAPicturesProportions) {
    veskaro::RgbaImage wide{60, 20, Bytes(60 * 20 * 4, 0xff)};
    veskaro::testing::write_file(folder / "wide.png", veskaro::testing::write_rgba_png(wide));
    choose(path_of("wide.png"));
    EXPECT_FALSE(app->widgets().pad_choice->isChecked());
    for (const bool pad : {false, true}) {
        if (pad) app->widgets().pad_choice->click();
        EXPECT_EQ(app->state().pad_to_square.get(), pad);
        generate();
        const veskaro::RgbaImage smallest = first_entry("wide.ico");
        ASSERT_EQ(smallest.width, 16u);
        EXPECT_EQ(smallest.pixels[3], pad ? 0 : 0xff) << "the top left corner, pad " << pad;
        EXPECT_GT(smallest.pixels[(8 * 16 + 8) * 4 + 3], 0xf0) << "the middle, pad " << pad;
    }
}

// An icon as the picture: its entries at the icon's sizes are kept, and their tiles marked as
// pictures drawn for their sizes, until "所有尺寸都重新缩放", which only an icon shows, remakes
// them all from the largest entry.
TEST_F(Window, AnIconAsThePictureKeepsItsEntriesUnlessAllAreRemade) {
    root->show();
    const veskaro::RgbaImage drawn = veskaro::testing::random_picture(16, 16, 8);
    const std::array<veskaro::IconSize, 2> old_sizes{{{16, 16}, {256, 256}}};
    const std::array<Bytes, 2> entries{
        veskaro::icon_bmp_entry(drawn),
        veskaro::testing::write_rgba_png(veskaro::testing::random_picture(256, 256, 9, 4))};
    veskaro::testing::write_file(folder / "old.ico", veskaro::build_ico(old_sizes, entries));
    QCheckBox* resample_all = app->widgets().resample_all_choice;
    EXPECT_FALSE(resample_all->isVisible());
    choose(path_of("old.ico"));
    EXPECT_TRUE(resample_all->isVisible());
    app->model().set_output_name("new");
    const auto tile = [this] { return app->widgets().preview->findChildren<QLabel*>().at(0); };
    for (const bool all : {false, true}) {
        if (all) resample_all->click();
        generate();
        const veskaro::RgbaImage smallest = first_entry("new.ico");
        const veskaro::RgbaImage old_16 = veskaro::icon_entries_at(
            veskaro::build_ico(old_sizes, entries), "old.ico", std::span(old_sizes).first(1))[0];
        EXPECT_EQ(smallest.pixels == old_16.pixels, !all);
        const std::vector<veskaro::IconSize> kept =
            all ? std::vector<veskaro::IconSize>{} : std::vector<veskaro::IconSize>{{16, 16}};
        EXPECT_EQ(app->state().kept_sizes.get(), kept);
        EXPECT_EQ(tile()->toolTip().contains(texts::kept_entry_tooltip), !all)
            << tile()->toolTip().toStdString();
        EXPECT_EQ(shown_pictures(), 5);
    }
    // The old icon is the output only when the user says so: No, the default, leaves it.
    app->model().set_output_name("old");
    const Bytes old_icon = veskaro::build_ico(old_sizes, entries);
    generate();
    EXPECT_EQ(veskaro::testing::read_file(folder / "old.ico"), old_icon);
    ASSERT_FALSE(log->boxes.empty());
    EXPECT_EQ(log->boxes.back().kind, "risky question");
    EXPECT_TRUE(log->boxes.back().text.contains("就是所选的原图标"))
        << log->boxes.back().text.toStdString();
    log->yes_no_answers = {true, false};
    generate();
    EXPECT_EQ(veskaro::testing::read_file(folder / "old.ico"),
              veskaro::testing::read_file(folder / "new.ico"));
    choose(picture("logo.png"));
    EXPECT_FALSE(resample_all->isVisible());
    EXPECT_FALSE(tile()->toolTip().contains(texts::kept_entry_tooltip));
}

// "经典格式（兼容Windows XP）", kept between runs: the sizes below 256 stored as BMP.
TEST_F(Window, TheClassicLayoutChoiceIsKeptBetweenRuns) {
    choose(picture("logo.png"));
    EXPECT_FALSE(app->widgets().classic_choice->isChecked());
    app->widgets().classic_choice->click();
    generate();
    const Bytes icon = veskaro::testing::read_file(folder / "logo.ico");
    EXPECT_EQ(veskaro::testing::read_u32(icon, veskaro::testing::read_u32(icon, 6 + 12)), 40u)
        << "a BITMAPINFOHEADER";
    restart();
    EXPECT_TRUE(app->widgets().classic_choice->isChecked());
    EXPECT_TRUE(app->state().classic_layout.get());
}

// Before any job each size has its empty tile; a right-click on one offers a picture of one's
// own for it, as does a drop onto it. The tile is marked, the next job puts the picture there (a
// larger one resampled, which the status bar says), and the mark can be taken away. Such
// pictures belong to one picture: another, or a set, drops them.
TEST_F(Window, APictureDrawnForASizeTakesItsPlace) {
    root->show();
    QApplication::processEvents();
    const auto tile = [this](int k) {
        return app->widgets().preview->findChildren<QLabel*>().at(k);
    };
    ASSERT_EQ(app->widgets().preview->findChildren<QLabel*>().size(), 5);
    EXPECT_TRUE(tile(0)->toolTip().startsWith("16×16 像素\n")) << tile(0)->toolTip().toStdString();
    EXPECT_EQ(shown_pictures(), 0);

    const veskaro::RgbaImage drawn = veskaro::testing::random_picture(16, 16, 21);
    veskaro::testing::write_file(folder / "logo-16.png", veskaro::testing::write_rgba_png(drawn));
    log->file_choices.push_back({path_of("logo-16.png")});
    QMenu* menu = tile_menu(tile(0));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "用自己的图片代替16×16…");
    menu->actions()[0]->trigger();
    menu->close();
    EXPECT_EQ(log->dialog_requests.back(), "选择代替16×16的图片|" + texts::file_dialog_filters());
    EXPECT_EQ(app->state().hand_drawn.get(),
              (std::vector<HandDrawnChoice>{{{16, 16}, path_of("logo-16.png")}}));
    EXPECT_EQ(app->state().status_text.get(), "16×16 将使用自己的图片: logo-16.png");
    EXPECT_TRUE(tile(0)->toolTip().endsWith("使用自己的图片：" + path_of("logo-16.png")));
    // The tile shows the picture itself, pixel for pixel, before any job.
    ASSERT_TRUE(wait_for([&] { return !tile(0)->pixmap().isNull(); })) << "no picture on the tile";
    EXPECT_EQ(tile(0)->pixmap().toImage(), QPixmap::fromImage(to_qimage(drawn)).toImage());
    EXPECT_EQ(shown_pictures(), 1);

    const QString larger = picture("logo-32.png", 40, 40);
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(larger)});
    EXPECT_TRUE(drag_and_drop(tile(1), dropped, Qt::CopyAction));
    EXPECT_EQ(app->state().hand_drawn.get().size(), 2u);
    EXPECT_TRUE(tile(1)->toolTip().endsWith(larger)) << tile(1)->toolTip().toStdString();
    // A larger one, drawn for the size as the job will: at the size's pixels.
    ASSERT_TRUE(wait_for([&] { return !tile(1)->pixmap().isNull(); }));
    EXPECT_EQ(tile(1)->pixmap().size(), QSize(32, 32));

    // Chosen before the picture, they are the picture's.
    choose(picture("logo.png", 90, 70));
    EXPECT_EQ(app->state().hand_drawn.get().size(), 2u);
    generate();
    EXPECT_TRUE(app->state().status_text.get().contains("；为 32×32 准备的图片"))
        << app->state().status_text.get().toStdString();
    EXPECT_TRUE(app->state().status_text.get().contains("已缩放到 32×32"));
    const Bytes icon = veskaro::testing::read_file(folder / "logo.ico");
    const veskaro::RgbaImage written =
        veskaro::decode_picture(std::span(icon).subspan(veskaro::testing::read_u32(icon, 6 + 12),
                                                        veskaro::testing::read_u32(icon, 6 + 8)),
                                "entry");
    ASSERT_EQ(written.pixels.size(), drawn.pixels.size());
    for (std::size_t k = 0; k < drawn.pixels.size(); k += 4) {
        ASSERT_EQ(written.pixels[k + 3], drawn.pixels[k + 3]) << "pixel " << k / 4;
        if (drawn.pixels[k + 3] == 0) continue;
        ASSERT_TRUE(std::equal(drawn.pixels.begin() + k, drawn.pixels.begin() + k + 3,
                               written.pixels.begin() + k))
            << "pixel " << k / 4;
    }
    EXPECT_EQ(shown_pictures(), 5);

    menu = tile_menu(tile(0));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[1]->text(), "不再使用自己的图片");
    menu->actions()[1]->trigger();
    menu->close();
    EXPECT_EQ(app->state().hand_drawn.get().size(), 1u);
    EXPECT_EQ(app->state().status_text.get(), "16×16 将由原图缩放生成");
    EXPECT_FALSE(tile(0)->toolTip().contains("使用自己的图片"));

    choose(picture("another.png"));
    EXPECT_TRUE(app->state().hand_drawn.get().empty()) << "another picture";
    choose(QStringList{path_of("logo.png"), path_of("another.png")});
    menu = tile_menu(tile(0));
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->actions()[0]->isEnabled()) << "a set makes each picture alone";
    menu->close();
    EXPECT_TRUE(drag_and_drop(tile(0), dropped, Qt::CopyAction));
    EXPECT_EQ(app->state().png_path.get(), larger) << "dropped on a tile, it is chosen";
    EXPECT_TRUE(app->state().hand_drawn.get().empty());
    root->hide();
}

// The whole path the icon goes to is shown (shortened in the middle when long, whole in its
// tooltip); "更改位置…" chooses its folder, which stays chosen at the next start while it exists.
TEST_F(Window, TheOutputPathIsShownAndItsFolderChosenAndRemembered) {
    root->show();
    const ElidingLabel* shown = app->widgets().output_path_label;
    EXPECT_EQ(shown->text(), native(fs::current_path() / "my_icon.ico"));
    EXPECT_EQ(shown->toolTip(), shown->text());
    app->model().set_output_name("icons/app");
    EXPECT_EQ(shown->text(), native(fs::current_path() / "icons" / "app.ico"));

    const fs::path chosen = folder.path() / "chosen folder";
    fs::create_directory(chosen);
    log->folder_choices.push_back(native(chosen));
    app->widgets().btn_change_folder->click();
    EXPECT_EQ(log->dialog_requests.back(), "选择保存ICO文件的文件夹|" + native(fs::current_path()));
    EXPECT_EQ(shown->text(), native(chosen / "icons" / "app.ico"));
    app->widgets().btn_change_folder->click();  // cancelled
    EXPECT_EQ(shown->text(), native(chosen / "icons" / "app.ico"));

    choose(picture("p.png"));
    EXPECT_EQ(shown->text(), native(chosen / "p.ico"));
    generate();
    EXPECT_TRUE(fs::exists(chosen / "p.ico"));
    ASSERT_FALSE(log->boxes.empty());
    EXPECT_TRUE(log->boxes[0].text.contains("\n文件名：" + native(chosen / "p.ico") + "\n"))
        << log->boxes[0].text.toStdString();

    const QString long_name = QString("很长的图标名称").repeated(30);
    app->model().set_output_name(long_name);
    QApplication::processEvents();
    EXPECT_TRUE(shown->shown_text().contains("…") && shown->shown_text().endsWith(".ico"))
        << shown->shown_text().toStdString();
    EXPECT_EQ(shown->toolTip(),
              native(chosen / veskaro::path_from_utf8(long_name.toStdString() + ".ico")));
    root->hide();

    restart();
    EXPECT_EQ(app->widgets().output_path_label->text(), native(chosen / "my_icon.ico"));
    fs::remove_all(chosen);
    restart();
    EXPECT_EQ(app->widgets().output_path_label->text(), native(fs::current_path() / "my_icon.ico"))
        << "a folder that is gone is no longer chosen";
}

// Started in the program's own folder (the Start menu, a desktop launcher), the window puts each
// icon beside its picture unless a folder is chosen; until a picture is chosen it says so.
TEST_F(Window, InTheProgramsFolderTheIconGoesBesideItsPicture) {
    restart(folder.path());
    const ElidingLabel* shown = app->widgets().output_path_label;
    EXPECT_EQ(shown->text(),
              "（所选图片所在的文件夹）" + QString(QDir::separator()) + "my_icon.ico");
    fs::create_directory(folder / "pictures");
    choose(picture("pictures/logo.png"));
    EXPECT_EQ(shown->text(), native(folder.path() / "pictures" / "logo.ico"));
    generate();
    EXPECT_EQ(icon_files(), std::vector<std::string>{native_string("pictures/logo.ico")});
    EXPECT_TRUE(log->boxes[0].text.contains(
        "\n文件名：" + native(folder.path() / "pictures" / "logo.ico") + "\n"));

    choose(QStringList{path_of("pictures/logo.png"), picture("pictures/other.png")});
    EXPECT_EQ(shown->text(), native(folder.path() / "pictures" /
                                    veskaro::path_from_utf8("（按各图片的文件名）.ico")));
}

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

// An output that exists and is not an icon file is replaced only when the user says Yes to the
// question, whose default is No; a No starts no job. An icon is replaced without a question.
// In a set, one question for all such outputs; a No leaves those pictures unmade, with the
// reason, and makes the others.
TEST_F(Window, AnOutputThatIsNotAnIconIsReplacedOnlyWhenTheUserSaysYes) {
    const Bytes document(300, 'd');
    veskaro::testing::write_file(folder / "app.ico", document);
    choose(picture("p.png"));
    app->model().set_output_name("app");
    statuses.clear();
    app->widgets().btn_generate->click();  // no answer: No
    const ShownBox question{"risky question", "替换文件",
                            "“" + native(fs::current_path() / "app.ico") +
                                "”已经存在，但它不是图标文件。\n\n要用生成的图标替换它吗？"};
    EXPECT_EQ(log->boxes, std::vector<ShownBox>{question});
    EXPECT_TRUE(statuses.empty());
    EXPECT_TRUE(idle());
    EXPECT_EQ(veskaro::testing::read_file(folder / "app.ico"), document);

    log->boxes.clear();
    log->yes_no_answers = {true};
    generate();
    ASSERT_EQ(log->boxes.size(), 3u);
    EXPECT_EQ(log->boxes[0], question);
    EXPECT_EQ(log->boxes[1].title, "生成成功！");
    EXPECT_EQ(veskaro::testing::read_u16(veskaro::testing::read_file(folder / "app.ico"), 4), 5u);

    log->boxes.clear();
    generate();
    ASSERT_EQ(log->boxes.size(), 2u) << "an icon: no question";
    EXPECT_EQ(log->boxes[0].title, "生成成功！");

    veskaro::testing::write_file(folder / "b.ico", document);
    choose(QStringList{picture("a.png"), picture("b.png")});
    log->boxes.clear();
    generate();  // no answer: No
    ASSERT_EQ(log->boxes.size(), 3u);
    EXPECT_EQ(log->boxes[0].kind, "risky question");
    EXPECT_TRUE(log->boxes[0].text.contains(native(fs::current_path() / "b.ico")));
    EXPECT_EQ(log->boxes[1].title, "部分图片生成失败");
    EXPECT_TRUE(log->boxes[1].text.contains("- b.png：") &&
                log->boxes[1].text.contains("不是图标文件"))
        << log->boxes[1].text.toStdString();
    EXPECT_EQ(veskaro::testing::read_file(folder / "b.ico"), document);
    EXPECT_TRUE(fs::exists(folder / "a.ico"));
}

// Each emoji of the window's texts is drawn at the size of the text around it, from whichever
// font has it here; where the fonts draw them so already, the window's font is left as it is.
TEST(Emoji, AreDrawnAtTheTextsSize) {
    QFont font = window_font(10);
    fit_emoji_to_text(font, texts::with_emoji());
    EXPECT_EQ(font, window_font(10));
    const qreal text_size = QFontInfo(font).pixelSize();
    for (const QString& text : texts::with_emoji()) {
        QTextLayout layout(text, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun& run : layout.glyphRuns()) {
            EXPECT_LE(run.rawFont().pixelSize(), 1.5 * text_size)
                << run.rawFont().familyName().toStdString() << " in " << text.toStdString();
        }
    }
}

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

TEST_F(Window, TheWindowIconIsTheFirstFoundAndFailsSilently) {
    const QString name = "final_merged_icon.ico";
    veskaro::testing::write_file(folder / name.toStdString(), Bytes(40, 'x'));
    set_window_icon(root.get());
    EXPECT_TRUE(root->windowIcon().availableSizes().isEmpty()) << "not an icon: the default";

    fs::remove(folder / name.toStdString());
    fs::create_directory(folder / name.toStdString());
    set_window_icon(root.get());
    EXPECT_TRUE(root->windowIcon().availableSizes().isEmpty()) << "a folder: the default";

    fs::remove(folder / name.toStdString());
    const veskaro::RgbaImage picture = veskaro::testing::random_picture(32, 32, 1);
    const std::vector<veskaro::IconSize> sizes{{32, 32}};
    veskaro::write_ico_file(folder / name.toStdString(), sizes,
                            std::vector<Bytes>{veskaro::encode_png(picture)});
    set_window_icon(root.get());
    EXPECT_FALSE(root->windowIcon().availableSizes().isEmpty());
}

}  // namespace
