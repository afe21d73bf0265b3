// What the window's tests share: the window driven through its real widgets, its dialogs
// answered by FakeDesktop and its jobs held by JobGate.
#pragma once

#include "app/window/ico_generator_app.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QDropEvent>
#include <QEventLoop>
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
#include "icon/ico_writer.h"
#include "icon/naming.h"
#include "icon/platform/platform.h"
#include "icon/png_encoder.h"
#include "icon/sources/picture_source.h"
#include "job_gate.h"
#include "support/test_support.h"

namespace window_tests {
namespace fs = std::filesystem;
using veskaro::Bytes;
using veskaro::testing::TemporaryFolder;

inline const QString job_done_prefix = QStringLiteral("生成完成！");

// Tells when a widget is enabled or disabled.
class EnabledWatch : public QObject {
  public:
    EnabledWatch(QWidget* widget, std::function<void()> changed)
        : widget_(widget), changed_(std::move(changed)) {
        widget_->installEventFilter(this);
    }
    ~EnabledWatch() override { widget_->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::EnabledChange) changed_();
        return false;
    }

  private:
    QWidget* widget_;
    std::function<void()> changed_;
};

class WindowTest : public ::testing::Test {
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

    // Runs the event loop until the job's report has run: the generate button is enabled again
    // once the report is shown.
    void wait_until_idle() {
        QPushButton* button = app->widgets().btn_generate;
        if (!button->isEnabled()) {
            QEventLoop loop;
            const EnabledWatch watch(button, [&] {
                if (button->isEnabled()) loop.quit();
            });
            QTimer::singleShot(std::chrono::seconds(60), &loop, &QEventLoop::quit);
            loop.exec();
        }
        ASSERT_TRUE(button->isEnabled()) << "the job never reported";
    }

    // Starts the job (or set) of the choices, held at the gate, and closes the window as a user
    // does while it waits there: the program's event loop ends at once, and the window is gone.
    // The job is then let through, to run on in the process.
    void close_during_job() {
        root->show();
        gate.shut();
        app->widgets().btn_generate->click();
        ASSERT_TRUE(gate.job_waiting()) << "the job did not start";
        QTimer::singleShot(0, root.get(), [this] { root->close(); });
        EXPECT_EQ(QApplication::exec(), 0) << "the program's event loop ends with its last window";
        app.reset();
        root.reset();
        gate.open();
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

}  // namespace window_tests
