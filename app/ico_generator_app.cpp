#include "app/ico_generator_app.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <new>
#include <system_error>
#include <thread>

#include "app/drop_target.h"
#include "app/eliding_label.h"
#include "app/fonts.h"
#include "app/name_entry.h"
#include "app/preview_strip.h"
#include "app/texts.h"
#include "app/window_icon.h"
#include "icon/file_io.h"
#include "icon/icon_job.h"
#include "icon/naming.h"

namespace {

const QString generate_idle_colour = QStringLiteral("#2ecc71");
const QString generate_busy_colour = QStringLiteral("#95a5a6");
constexpr int generate_padding_x = 30, generate_padding_y = 10;

struct Outer {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Packs `widget` as the next strip from the top of `column`: at its natural width and centred,
// or across the strip when `fill_x`, with `outer` padding around it.
void pack_top(QVBoxLayout* column, QWidget* widget, Outer outer, bool fill_x) {
    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(outer.left, outer.top, outer.right, outer.bottom);
    if (!fill_x) strip->addStretch();
    strip->addWidget(widget);
    if (!fill_x) strip->addStretch();
    column->addLayout(strip);
}

void set_foreground(QWidget* widget, const QString& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, QColor(colour));
    widget->setPalette(palette);
}

void set_background(QWidget* widget, const QString& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, QColor(colour));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// A button in its colour, white text and a border that darkens while it has the keyboard focus:
// that border is the focus's one sign (the style's own focus frame, drawn around the caption as
// well, would put a dark box behind the text).
void style_button(QPushButton* button, const QString& background, int padding_x, int padding_y) {
    const QString edge = QColor(background).darker(125).name();
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white;"
                                         " padding: %3px %4px; border: 2px solid %2;"
                                         " border-radius: 3px; }"
                                         " QPushButton:focus { border-color: #2c3e50;"
                                         " outline: none; }"
                                         " QPushButton:pressed { background-color: %2; }")
                              .arg(background, edge)
                              .arg(padding_y)
                              .arg(padding_x));
}

// The generate button and the progress bar while a job runs (disabled, grey, moving) and while
// none does (enabled, green, still).
void show_busy(QPushButton* button, QProgressBar* progress, bool busy) {
    button->setEnabled(!busy);
    style_button(button, busy ? generate_busy_colour : generate_idle_colour, generate_padding_x,
                 generate_padding_y);
    progress->setRange(0, busy ? 0 : 1);
    progress->setValue(0);
}

QString from_path(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}

}  // namespace

ICOGeneratorApp::ICOGeneratorApp(QMainWindow* root, std::unique_ptr<Desktop> desktop)
    : root(root),
      png_path(QString()),
      output_name(texts::initial_output_name),
      status_text(texts::ready),
      desktop_(std::move(desktop)),
      ui_(std::make_shared<UiThreadPoster>()) {
    root->setWindowTitle(texts::window_title);
    // 650 pixels high left a band of 108 under the progress bar (with the Chinese fonts'
    // taller lines); the preview strip's framed 128-pixel tiles and the gap under them need
    // 140, so the window is 32 pixels taller from the start rather than shrink the tiles.
    root->resize(550, 682);
    set_window_icon();
    create_widgets();
}

ICOGeneratorApp::~ICOGeneratorApp() { ui_->close(); }

void ICOGeneratorApp::set_window_icon() {
    // Cosmetic: the first candidate that exists is used or nothing is, and no failure shows.
    try {
        for (const QString& candidate :
             window_icon_candidates(QCoreApplication::applicationDirPath())) {
            if (candidate.isEmpty() || !QFileInfo::exists(candidate)) continue;
            const QIcon icon(candidate);
            if (!icon.availableSizes().isEmpty()) root->setWindowIcon(icon);
            return;
        }
    } catch (...) {
    }
}

void ICOGeneratorApp::create_widgets() {
    auto* central = new QWidget(root);
    root->setCentralWidget(central);
    auto* window_column = new QVBoxLayout(central);
    window_column->setContentsMargins(0, 0, 0, 0);
    window_column->setSpacing(0);

    // Everything above the status bar. When the window is smaller than this (a high scale on a
    // small screen), it scrolls instead of being squeezed; otherwise nothing of the scroll area
    // shows.
    auto* scroll_area = new QScrollArea(central);
    scroll_area->setFrameShape(QFrame::NoFrame);
    scroll_area->setWidgetResizable(true);
    scroll_area->setFocusPolicy(Qt::NoFocus);  // the select button keeps the first focus
    auto* content = new QWidget(scroll_area);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* title_label = new QLabel(texts::heading, content);
    title_label->setFont(window_font(16, true));
    set_foreground(title_label, QStringLiteral("#2c3e50"));
    pack_top(column, title_label, {0, 10, 0, 5}, false);

    auto* version_label = new QLabel(texts::subtitle, content);
    version_label->setFont(window_font(10));
    set_foreground(version_label, QStringLiteral("#7f8c8d"));
    pack_top(column, version_label, {0, 0, 0, 20}, false);

    auto* frame_select = new QGroupBox(texts::select_frame, content);
    auto* select_column = new QVBoxLayout(frame_select);
    select_column->setContentsMargins(10, 10, 10, 10);
    select_column->setSpacing(0);
    pack_top(column, frame_select, {20, 5, 20, 5}, true);

    // The sunken two-line display. Its text breaks anywhere within 450 pixels, is shortened in
    // the middle when longer than two lines, and never grows the display.
    auto* path_display = new QFrame(frame_select);
    path_display->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    set_background(path_display, QStringLiteral("#f8f9fa"));
    path_label = new ElidingLabel(path_display, 2);
    path_label->setMaximumWidth(450);
    path_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* path_row = new QHBoxLayout(path_display);
    path_row->setContentsMargins(10, 0, 10, 0);
    path_row->addWidget(path_label, 1);
    path_row->addStretch(0);
    path_display->setFixedHeight(path_label->lines_height() + 2 * path_display->frameWidth() + 4);
    png_path.observe([this, path_display](const QString& path) {
        path_label->setText(path);
        path_display->setToolTip(path);
    });
    pack_top(select_column, path_display, {0, 0, 0, 10}, true);

    auto* btn_select = new QPushButton(texts::select_button, frame_select);
    btn_select->setFont(window_font(10));
    style_button(btn_select, QStringLiteral("#3498db"), 20, 5);
    btn_select->setAutoDefault(true);  // Enter presses it when it has the focus, as Space does
    QObject::connect(btn_select, &QPushButton::clicked, root, [this] { select_file(); });
    pack_top(select_column, btn_select, {}, false);

    auto* frame_output = new QGroupBox(texts::output_frame, content);
    auto* grid = new QGridLayout(frame_output);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setSpacing(0);
    pack_top(column, frame_output, {20, 10, 20, 10}, true);

    auto* name_caption = new QLabel(texts::output_name_caption, frame_output);
    name_caption->setContentsMargins(0, 5, 0, 5);
    grid->addWidget(name_caption, 0, 0, Qt::AlignLeft);

    auto* name_entry = new NameEntry(frame_output, 30);
    name_entry->setAccessibleName(texts::output_name_accessible);
    output_name.observe([name_entry](const QString& name) {
        if (name_entry->text() != name) name_entry->setText(name);
    });
    QObject::connect(name_entry, &QLineEdit::textEdited, root,
                     [this](const QString& name) { output_name.set(name); });
    auto* entry_cell = new QHBoxLayout;
    entry_cell->setContentsMargins(10, 0, 10, 0);
    entry_cell->addWidget(name_entry);
    grid->addLayout(entry_cell, 0, 1);

    auto* suffix_label = new QLabel(texts::output_suffix, frame_output);
    grid->addWidget(suffix_label, 0, 2, Qt::AlignLeft);

    sizes_label = new QLabel(frame_output);
    sizes_label->setFont(window_font(9));
    sizes_label->setContentsMargins(0, 10, 0, 10);
    grid->addWidget(sizes_label, 1, 0, 1, 3, Qt::AlignLeft);
    update_sizes_label();
    // The grid keeps to the top left corner: the space beyond it stretches, its cells do not.
    grid->setColumnStretch(3, 1);

    auto* frame_generate = new QWidget(content);
    auto* generate_column = new QVBoxLayout(frame_generate);
    generate_column->setContentsMargins(0, 0, 0, 0);
    pack_top(column, frame_generate, {0, 15, 0, 15}, false);

    btn_generate = new QPushButton(texts::generate_button, frame_generate);
    btn_generate->setFont(window_font(12, true));
    btn_generate->setAutoDefault(true);
    QObject::connect(btn_generate, &QPushButton::clicked, root, [this] { start_generation(); });
    generate_column->addWidget(btn_generate);

    progress = new QProgressBar(content);
    progress->setFixedWidth(450);
    progress->setTextVisible(false);
    show_busy(btn_generate, progress, false);
    pack_top(column, progress, {0, 10, 0, 10}, false);

    // The icon just made, under the progress bar.
    int tallest = 0;
    for (const veskaro::IconSize& size : veskaro::ICON_SIZES) {
        tallest = std::max(tallest, static_cast<int>(size.height));
    }
    preview = new PreviewStrip(content, tallest);
    pack_top(column, preview, {20, 0, 20, 10}, true);

    // The window's spare height lies between the preview and the status bar.
    column->addStretch(1);
    scroll_area->setWidget(content);
    window_column->addWidget(scroll_area, 1);

    auto* status_frame = new QFrame(central);
    set_background(status_frame, QStringLiteral("#ecf0f1"));
    status_frame->setMinimumHeight(30);
    auto* status_row = new QHBoxLayout(status_frame);
    status_row->setContentsMargins(10, 0, 10, 0);
    // A long text is shortened to the bar's width instead of widening the window.
    status_label = new ElidingLabel(status_frame);
    status_label->setFont(window_font(9));
    set_background(status_label, QStringLiteral("#ecf0f1"));
    status_text.observe([this](const QString& text) { status_label->setText(text); });
    status_row->addWidget(status_label, 1);
    window_column->addWidget(status_frame);

    create_menu();
    new DropTarget(root, [this](const QStringList& paths) { open_paths(paths); });  // root owns it
    // The window's size is the user's: no minimum from the layout, and no text, however long,
    // makes it grow.
    root->layout()->setSizeConstraint(QLayout::SetNoConstraint);
}

void ICOGeneratorApp::create_menu() {
    auto* menubar = new QMenuBar(root);
    auto* help_menu = new QMenu(texts::help_menu, menubar);
    help_menu->addAction(texts::help_entry, root, [this] { show_help(); });
    help_menu->addAction(texts::about_entry, root, [this] { show_about(); });
    menubar->addMenu(help_menu);
    root->setMenuBar(menubar);
}

void ICOGeneratorApp::update_sizes_label() {
    sizes_label->setText(texts::sizes_label_text());
    set_foreground(sizes_label, QStringLiteral("#27ae60"));
}

void ICOGeneratorApp::select_file() {
    const QString path =
        desktop_->choose_file(root, texts::file_dialog_title, texts::file_dialog_filters());
    if (!path.isEmpty()) choose_path(path);
}

void ICOGeneratorApp::choose_path(const QString& path) {
    const QString base_name = QFileInfo(path).fileName();
    // As the system writes paths: C:\图片\logo.png on Windows, where Qt gives C:/图片/logo.png.
    png_path.set(QDir::toNativeSeparators(path));
    preview->clear();
    status_text.set(texts::selected_prefix + base_name);
    output_name.set(QString::fromStdString(veskaro::file_stem(base_name.toStdString())));
}

void ICOGeneratorApp::open_paths(const QStringList& paths) {
    if (paths.size() == 1 && !paths[0].isEmpty() && !QFileInfo(paths[0]).isDir()) {
        choose_path(QFileInfo(paths[0]).absoluteFilePath());
        return;
    }
    // Once the event that brought the paths has returned: a drag's source is not kept waiting
    // for the drop's end while the box is open, and at start-up the box opens over the window.
    ui_->post(
        [this] { desktop_->show_error(root, texts::error_title, texts::one_picture_needed); });
}

void ICOGeneratorApp::start_generation() {
    if (png_path.get().isEmpty()) {
        desktop_->show_error(root, texts::error_title, texts::no_picture_chosen);
        return;
    }
    preview->clear();
    // The disabled button cannot keep the focus, and Qt would pass it on to the select button,
    // where a repeated Space or Enter opens the file dialog in the middle of the job. The moving
    // progress bar takes it instead, where keys do nothing, and gives it back at the end.
    give_focus_back_ = root->focusWidget() == btn_generate;
    if (give_focus_back_) progress->setFocus(Qt::OtherFocusReason);
    show_busy(btn_generate, progress, true);
    focus_during_job_ = root->focusWidget();
    status_text.set(texts::stage_starting);

    try {
        std::thread(&ICOGeneratorApp::generate_ico, ui_, this, png_path.get().toStdString(),
                    output_name.get().toStdString())
            .detach();
    } catch (const std::system_error& error) {
        generation_failed(texts::worker_not_started.arg(QString::fromLocal8Bit(error.what())));
    }
}

namespace {

// The failure report when memory has run out: it carries no text of its own to allocate. Should
// even this post fail, the exception leaves the worker and the program ends through its
// terminate handler, with the message on standard error and the icon file untouched.
void post_out_of_memory(UiThreadPoster& ui, ICOGeneratorApp* app) {
    ui.post([app] { app->generation_failed(texts::out_of_memory); });
}

}  // namespace

void ICOGeneratorApp::generate_ico(std::shared_ptr<UiThreadPoster> ui, ICOGeneratorApp* app,
                                   std::string source_path, std::string raw_output_name) {
    // Each post builds its texts on the UI thread from the plain values it carries.
    const auto post_status = [&](std::function<QString()> text) {
        ui->post([app, text = std::move(text)] { app->status_text.set(text()); });
    };
    try {
        const std::string output_name = veskaro::icon_file_name(raw_output_name);
        const int num_sizes = static_cast<int>(veskaro::ICON_SIZES.size());

        post_status([] { return texts::stage_decoding; });
        veskaro::IconJob job{veskaro::path_from_utf8(source_path),
                             veskaro::path_from_utf8(output_name)};
        // The window replaces an existing file without asking, as it always has, until it asks
        // first (veskaro::would_replace_non_icon).
        job.may_replace_non_icon = true;
        veskaro::IconReport report = veskaro::run_icon_job(
            job,
            {.decoded =
                 [&] { post_status([num_sizes] { return texts::stage_resizing(num_sizes); }); },
             .writing = [&] { post_status([] { return texts::stage_writing; }); }});

        const std::string sizes_text = veskaro::sizes_text(veskaro::ICON_SIZES, "、");
        // The streams just written go with the report, so the preview shows the file's own
        // pictures; they become pixmaps on the UI thread.
        ui->post([app, output_name, file_size = report.bytes_written, num_sizes, sizes_text,
                  pieces = std::move(report.icon_data_pieces), source_path] {
            app->generation_complete(QString::fromStdString(output_name), file_size, num_sizes,
                                     QString::fromStdString(sizes_text), pieces, source_path);
        });
    } catch (const std::bad_alloc&) {
        post_out_of_memory(*ui, app);
    } catch (const std::exception& error) {
        try {
            ui->post([app, message = std::string(error.what())] {
                app->generation_failed(QString::fromStdString(message));
            });
        } catch (const std::bad_alloc&) {
            post_out_of_memory(*ui, app);
        }
    } catch (...) {
        ui->post([app] { app->generation_failed(texts::unknown_failure); });
    }
}

void ICOGeneratorApp::generation_complete(const QString& output_path, std::uint64_t file_size,
                                          int num_sizes, const QString& sizes_text,
                                          const std::vector<veskaro::Bytes>& icon_data_pieces,
                                          const std::string& source_path) {
    end_job();
    status_text.set(texts::success_status(file_size, num_sizes));
    // The strip sits under the path display: it shows the icon only while the picture named
    // there is the one the icon was made from, not one chosen while the job ran.
    if (png_path.get().toStdString() == source_path) preview->show_streams(icon_data_pieces);

    desktop_->show_information(root, texts::success_title,
                               texts::success_message(output_path, file_size, sizes_text));
    if (!desktop_->ask_yes_no(root, texts::open_folder_title, texts::open_folder_question)) return;

    const std::filesystem::path output_file = veskaro::path_from_utf8(output_path.toStdString());
    const QString folder =
        from_path(std::filesystem::absolute(output_file).lexically_normal().parent_path());
    if (!desktop_->open_folder(folder)) {
        desktop_->show_warning(root, texts::open_folder_title,
                               texts::open_folder_failed.arg(folder));
    }
}

void ICOGeneratorApp::generation_failed(const QString& error_msg) {
    end_job();
    status_text.set(texts::failed_status);
    desktop_->show_error(root, texts::failed_title, texts::failure_message(error_msg));
}

void ICOGeneratorApp::end_job() {
    show_busy(btn_generate, progress, false);
    // So Space or Enter generates again, as it did before; unless the user has moved the focus
    // during the job.
    if (give_focus_back_ && root->focusWidget() == focus_during_job_) btn_generate->setFocus();
    give_focus_back_ = false;
}

void ICOGeneratorApp::show_help() {
    desktop_->show_information(root, texts::help_entry, texts::help_text);
}

void ICOGeneratorApp::show_about() {
    desktop_->show_information(root, texts::about_entry, texts::about_text);
}
