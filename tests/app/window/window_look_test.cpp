// The window as it opens and as it reads: its title, controls, fonts and size, how long texts
// are shortened, the keyboard's focus around a job, and the help texts.
#include "window/window_fixture.h"

namespace window_tests {
namespace {

class WindowLook : public WindowTest {};

TEST_F(WindowLook, OpensReadyWithItsTitleSizeAndControls) {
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

TEST_F(WindowLook, TextIsDrawnInSimplifiedChineseFamilies) {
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
TEST_F(WindowLook, TheEntryAndThePathReadWell) {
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
TEST_F(WindowLook, TheNameEntryIsThirtyCharactersOfTheWindowsFont) {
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
TEST_F(WindowLook, ALongNameInTheEntryIsShortenedInTheMiddle) {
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

// No text sizes the window: a 300-character name is shortened in the status bar, and the path
// in the two-line path display, whose tooltip holds the whole path.
TEST_F(WindowLook, ALongNameLeavesTheWindowsSizeAlone) {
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

// Made smaller than its contents (a high scale on a small screen), the window scrolls them
// instead of squeezing them.
TEST_F(WindowLook, ASmallWindowScrollsItsContents) {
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
TEST_F(WindowLook, OpensAsTallAsItsContentInAnyFont) {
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
TEST_F(WindowLook, TheFocusReturnsToTheGenerateButtonAfterAJob) {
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

TEST_F(WindowLook, HelpAndAboutShowTheirTextsAnyTime) {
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

}  // namespace
}  // namespace window_tests
