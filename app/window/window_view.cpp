#include "app/window/window_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "app/desktop/fonts.h"
#include "app/desktop/window_placement.h"
#include "app/texts.h"
#include "app/widgets/drop_target.h"
#include "app/widgets/eliding_label.h"
#include "app/widgets/name_entry.h"
#include "app/widgets/preview_strip.h"
#include "app/widgets/source_picture.h"
#include "icon/size_sets.h"

namespace {

constexpr int window_width = 550;
const QString generate_idle_colour = QStringLiteral("#2ecc71");
const QString generate_busy_colour = QStringLiteral("#95a5a6");
constexpr int generate_padding_x = 30, generate_padding_y = 10;
// The chosen picture's box, beside the tiles; its caption under it keeps the band as high as
// the tallest tile.
constexpr int source_picture_room = 104;

// A layout of `widget`, `margin` pixels inside its edges, with no space between its items: the
// pixels around each item are the item's own padding.
template <typename Layout>
Layout* tight_layout(QWidget* widget, int margin) {
    auto* layout = new Layout(widget);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(0);
    return layout;
}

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

// Each part as the window's layout gives it room.
QSize laid_out(QWidget* widget) { return QWidgetItem(widget).sizeHint(); }

// A combo box as wide as its current item's text needs, so the choice always reads whole and
// the longest item alone does not widen the window.
void fit_to_current_text(QComboBox* combo) {
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = false;
    option.currentText = combo->currentText();
    const QFontMetrics metrics(combo->font());
    const QSize text(metrics.horizontalAdvance(combo->currentText()), metrics.height());
    combo->setFixedWidth(
        combo->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, combo).width());
}

}  // namespace

WindowView::WindowView(QMainWindow* root, WindowModel& model, WindowActions& actions)
    : root_(root), model_(model), state_(model.state()), actions_(actions) {
    create_widgets();
}

void WindowView::create_widgets() {
    auto* central = new QWidget(root_);
    root_->setCentralWidget(central);
    auto* window_column = tight_layout<QVBoxLayout>(central, 0);

    // Everything above the status bar. When the window is smaller than this (a high scale on a
    // small screen), it scrolls instead of being squeezed; otherwise nothing of the scroll area
    // shows.
    auto* scroll_area = new QScrollArea(central);
    scroll_area_ = scroll_area;
    scroll_area->setFrameShape(QFrame::NoFrame);
    scroll_area->setWidgetResizable(true);
    scroll_area->setFocusPolicy(Qt::NoFocus);  // the select button keeps the first focus
    content_ = new QWidget(scroll_area);
    auto* column = tight_layout<QVBoxLayout>(content_, 0);

    pack_top(column, create_heading(content_), {}, true);
    pack_top(column, create_select_frame(content_), {20, 5, 20, 5}, true);
    pack_top(column, create_output_frame(content_), {20, 10, 20, 10}, true);
    pack_top(column, create_generate_row(content_), {0, 15, 0, 15}, false);
    pack_top(column, create_progress(content_), {0, 10, 0, 10}, false);
    pack_top(column, create_preview(content_), {20, 0, 20, 10}, true);
    // The window's spare height lies between the preview and the status bar.
    column->addStretch(1);
    scroll_area->setWidget(content_);
    window_column->addWidget(scroll_area, 1);

    status_bar_ = create_status_bar(central);
    window_column->addWidget(status_bar_);
    show_state();

    create_menu();
    // root owns it
    new DropTarget(root_, [this](const QStringList& paths, QPoint at) { take_drop(paths, at); });
    // The window's size is the user's: no minimum from the layout, and no text, however long,
    // makes it grow.
    root_->layout()->setSizeConstraint(QLayout::SetNoConstraint);
}

QWidget* WindowView::create_heading(QWidget* parent) {
    auto* heading = new QWidget(parent);
    auto* column = tight_layout<QVBoxLayout>(heading, 0);

    auto* title_label = new QLabel(texts::heading, heading);
    title_label->setFont(window_font(16, true));
    set_foreground(title_label, QStringLiteral("#2c3e50"));
    pack_top(column, title_label, {0, 10, 0, 5}, false);

    auto* version_label = new QLabel(texts::subtitle, heading);
    version_label->setFont(window_font(10));
    set_foreground(version_label, QStringLiteral("#7f8c8d"));
    pack_top(column, version_label, {0, 0, 0, 20}, false);
    return heading;
}

QGroupBox* WindowView::create_select_frame(QWidget* parent) {
    auto* frame_select = new QGroupBox(texts::select_frame, parent);
    auto* column = tight_layout<QVBoxLayout>(frame_select, 10);

    // The sunken two-line display. Its text breaks anywhere within 450 pixels, is shortened in
    // the middle when longer than two lines, and never grows the display.
    auto* path_display = new QFrame(frame_select);
    path_display->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    set_background(path_display, QStringLiteral("#f8f9fa"));
    auto* path_label = new ElidingLabel(path_display, 2);
    path_label->setMaximumWidth(450);
    path_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* path_row = new QHBoxLayout(path_display);
    path_row->setContentsMargins(10, 0, 10, 0);
    path_row->addWidget(path_label, 1);
    path_row->addStretch(0);
    path_display->setFixedHeight(path_label->lines_height() + 2 * path_display->frameWidth() + 4);
    widgets_.path_label = path_label;
    pack_top(column, path_display, {0, 0, 0, 10}, true);

    auto* btn_select = new QPushButton(texts::select_button, frame_select);
    btn_select->setFont(window_font(10));
    style_button(btn_select, QStringLiteral("#3498db"), 20, 5);
    btn_select->setAutoDefault(true);  // Enter presses it when it has the focus, as Space does
    QObject::connect(btn_select, &QPushButton::clicked, root_, [this] { actions_.select_file(); });
    // Beside the button, while the picture is an icon file, the choice of remaking all its
    // sizes. The two sides of the button take equal room, so that it stays centred and the
    // frame keeps its height whether the choice shows or not.
    auto* strip = new QHBoxLayout;
    strip->addStretch(1);
    strip->addWidget(btn_select);
    auto* beside = new QWidget(frame_select);
    auto* beside_row = new QHBoxLayout(beside);
    beside_row->setContentsMargins(15, 0, 0, 0);
    QCheckBox* resample_all_choice =
        add_choice(beside_row, texts::resample_all_choice, state_.resample_all,
                   &WindowModel::set_resample_all);
    resample_all_choice->setToolTip(texts::resample_all_tooltip);
    state_.picture_is_icon.observe(
        [resample_all_choice](bool icon) { resample_all_choice->setVisible(icon); });
    widgets_.resample_all_choice = resample_all_choice;
    beside_row->addStretch(1);
    strip->addWidget(beside, 1);
    column->addLayout(strip);
    return frame_select;
}

QGroupBox* WindowView::create_output_frame(QWidget* parent) {
    auto* frame_output = new QGroupBox(texts::output_frame, parent);
    auto* grid = tight_layout<QGridLayout>(frame_output, 10);
    constexpr int columns = 5;  // the last keeps the others at the left

    auto* name_caption = new QLabel(texts::output_name_caption, frame_output);
    name_caption->setContentsMargins(0, 5, 0, 5);
    grid->addWidget(name_caption, 0, 0, Qt::AlignLeft);

    auto* name_entry = new NameEntry(frame_output, 30);
    name_entry->setAccessibleName(texts::output_name_accessible);
    widgets_.name_entry = name_entry;
    QObject::connect(name_entry, &QLineEdit::textEdited, root_,
                     [this](const QString& name) { model_.set_output_name(name); });
    auto* entry_cell = new QHBoxLayout;
    entry_cell->setContentsMargins(10, 0, 10, 0);
    entry_cell->addWidget(name_entry);
    grid->addLayout(entry_cell, 0, 1);

    auto* suffix_label = new QLabel(texts::output_suffix, frame_output);
    grid->addWidget(suffix_label, 0, 2, Qt::AlignLeft);

    widgets_.btn_change_folder = new QPushButton(texts::change_folder_button, frame_output);
    widgets_.btn_change_folder->setAutoDefault(true);
    QObject::connect(widgets_.btn_change_folder, &QPushButton::clicked, root_,
                     [this] { actions_.change_folder(); });
    auto* button_cell = new QHBoxLayout;
    button_cell->setContentsMargins(10, 0, 0, 0);
    button_cell->addWidget(widgets_.btn_change_folder);
    grid->addLayout(button_cell, 0, 3);

    // The whole path the icon goes to, under the name and the button that change it; shortened
    // in the middle, never widening the window, the whole path its tooltip.
    auto* output_row = new QHBoxLayout;
    output_row->setContentsMargins(0, 2, 0, 0);
    output_row->setSpacing(0);
    auto* output_caption = new QLabel(texts::output_path_caption, frame_output);
    output_caption->setFont(window_font(9));
    set_foreground(output_caption, QStringLiteral("#7f8c8d"));
    output_row->addWidget(output_caption);
    auto* output_path_label = new ElidingLabel(frame_output);
    output_path_label->setFont(window_font(9));
    set_foreground(output_path_label, QStringLiteral("#7f8c8d"));
    output_row->addWidget(output_path_label, 1);
    widgets_.output_path_label = output_path_label;
    state_.output_path_shown.observe([output_path_label](const QString& path) {
        output_path_label->setText(path);
        output_path_label->setToolTip(path);
    });
    grid->addLayout(output_row, 1, 0, 1, columns);

    widgets_.sizes_label = new QLabel(frame_output);
    widgets_.sizes_label->setFont(window_font(9));
    widgets_.sizes_label->setContentsMargins(0, 10, 0, 10);
    grid->addWidget(widgets_.sizes_label, 2, 0, 1, columns, Qt::AlignLeft);
    // The choice of sizes under the line that lists them.
    grid->addWidget(create_size_row(frame_output), 3, 0, 1, columns);
    // The grid keeps to the top left corner: the space beyond it stretches, its cells do not.
    grid->setColumnStretch(columns - 1, 1);

    return frame_output;
}

QCheckBox* WindowView::add_choice(QHBoxLayout* row, const QString& text,
                                  const ObservedValue<bool>& value,
                                  void (WindowModel::*change)(bool)) {
    auto* choice = new QCheckBox(text, row->parentWidget());
    value.observe([choice](bool checked) { choice->setChecked(checked); });
    QObject::connect(choice, &QCheckBox::toggled, root_,
                     [this, change](bool checked) { (model_.*change)(checked); });
    row->addWidget(choice);
    return choice;
}

// The choice of the set of sizes, whether a picture keeps its proportions, and how the icon
// stores its entries.
QWidget* WindowView::create_size_row(QWidget* parent) {
    auto* size_row = new QWidget(parent);
    auto* row = new QHBoxLayout(size_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(15);

    auto* size_choice = new QComboBox(size_row);
    size_choice->setAccessibleName(texts::size_choice_accessible);
    for (const veskaro::SizeSet& set : veskaro::size_sets()) {
        size_choice->addItem(texts::size_set_caption(set.name),
                             QString::fromUtf8(set.name.data(), std::ssize(set.name)));
    }
    QObject::connect(size_choice, &QComboBox::activated, root_, [this, size_choice](int index) {
        model_.choose_size_set(size_choice->itemData(index).toString().toStdString());
    });
    row->addWidget(size_choice);
    widgets_.size_choice = size_choice;

    widgets_.pad_choice =
        add_choice(row, texts::pad_choice, state_.pad_to_square, &WindowModel::set_pad_to_square);
    widgets_.classic_choice = add_choice(row, texts::classic_layout_choice, state_.classic_layout,
                                         &WindowModel::set_classic_layout);
    widgets_.classic_choice->setToolTip(texts::classic_layout_tooltip);
    row->addStretch(1);
    return size_row;
}

QWidget* WindowView::create_generate_row(QWidget* parent) {
    auto* frame_generate = new QWidget(parent);
    auto* column = new QVBoxLayout(frame_generate);
    column->setContentsMargins(0, 0, 0, 0);

    widgets_.btn_generate = new QPushButton(texts::generate_button, frame_generate);
    widgets_.btn_generate->setFont(window_font(12, true));
    widgets_.btn_generate->setAutoDefault(true);
    QObject::connect(widgets_.btn_generate, &QPushButton::clicked, root_,
                     [this] { actions_.start_generation(); });
    column->addWidget(widgets_.btn_generate);
    return frame_generate;
}

QProgressBar* WindowView::create_progress(QWidget* parent) {
    widgets_.progress = new QProgressBar(parent);
    widgets_.progress->setFixedWidth(450);
    widgets_.progress->setTextVisible(false);
    show_busy(false);
    return widgets_.progress;
}

// The chosen picture and, beside it, the icon's sizes, under the progress bar; with room for the
// largest of the five standard pictures at its real size: larger ones are shown smaller, so the
// window keeps its height.
QWidget* WindowView::create_preview(QWidget* parent) {
    int tallest = 0;
    for (const veskaro::IconSize& size : veskaro::ICON_SIZES) {
        tallest = std::max(tallest, static_cast<int>(size.height));
    }
    auto* band = new QWidget(parent);
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    widgets_.source_picture = new SourcePicture(band, source_picture_room);
    row->addWidget(widgets_.source_picture, 0, Qt::AlignTop);
    widgets_.preview = new PreviewStrip(band, tallest);
    widgets_.preview->on_tile_menu(
        [this](veskaro::IconSize size, QPoint at) { show_tile_menu(size, at); });
    row->addWidget(widgets_.preview, 1);
    return band;
}

void WindowView::show_state() {
    state_.png_path.observe([this](const QString&) { show_choice(); });
    state_.output_name.observe([this](const QString&) { show_name(); });
    state_.set_pictures.observe([this](const QStringList&) {
        show_choice();
        show_name();
        show_hand_drawn();
    });
    // The line that lists the sizes, the preview's tiles and the window's width follow the
    // choice of sizes.
    state_.size_set.observe([this](const std::string& name) {
        const std::span<const veskaro::IconSize> sizes = chosen_sizes(state_);
        const int index = widgets_.size_choice->findData(QString::fromStdString(name));
        widgets_.size_choice->setCurrentIndex(std::max(index, 0));
        fit_to_current_text(widgets_.size_choice);
        update_sizes_label();
        widgets_.preview->set_sizes({sizes.begin(), sizes.end()});
        show_hand_drawn();
        fit_width();
    });
    state_.hand_drawn.observe([this](const std::vector<HandDrawnChoice>&) { show_hand_drawn(); });
    state_.kept_sizes.observe([this](const std::vector<veskaro::IconSize>&) { show_hand_drawn(); });
    state_.icon.observe([this](const ShownIcon& icon) { show_icon(icon); });
}

QWidget* WindowView::create_status_bar(QWidget* parent) {
    auto* status_frame = new QFrame(parent);
    set_background(status_frame, QStringLiteral("#ecf0f1"));
    status_frame->setMinimumHeight(30);
    auto* row = new QHBoxLayout(status_frame);
    row->setContentsMargins(10, 0, 10, 0);
    // A long text is shortened to the bar's width instead of widening the window; a report
    // with notes is shown whole (show_next_status_whole).
    auto* status_label = new ElidingLabel(status_frame);
    status_label->setFont(window_font(9));
    set_background(status_label, QStringLiteral("#ecf0f1"));
    state_.status_text.observe([this, status_frame, status_label](const QString& text) {
        status_label->grow_to(next_status_whole_ ? 4 : 0);
        status_label->setText(text);
        // The bar's own hints follow its label's, which its parent's layout must hear of.
        status_frame->updateGeometry();
        if (next_status_whole_ && root_->isVisible()) make_room_for_status(status_label);
        next_status_whole_ = false;
    });
    row->addWidget(status_label, 1);
    widgets_.status_label = status_label;
    return status_frame;
}

void WindowView::show_next_status_whole() { next_status_whole_ = true; }

void WindowView::make_room_for_status(const ElidingLabel* status_label) {
    const int missing =
        status_label->heightForWidth(status_label->width()) - status_label->height();
    const int spare = std::max(scroll_area_->viewport()->height() - laid_out(content_).height(), 0);
    if (missing <= spare) return;
    // Down to the bottom of the screen at most, where the content scrolls instead.
    const QScreen* screen = root_->screen();
    const int room = screen ? screen->availableGeometry().bottom() + 1 - root_->geometry().top() -
                                  frame_margins(root_).bottom()
                            : root_->height() + missing;
    root_->resize(root_->width(),
                  std::max(root_->height(), std::min(root_->height() + missing - spare, room)));
}

void WindowView::create_menu() {
    auto* menubar = new QMenuBar(root_);
    auto* help_menu = new QMenu(texts::help_menu, menubar);
    help_menu->addAction(texts::help_entry, root_, [this] { actions_.show_help(); });
    help_menu->addAction(texts::about_entry, root_, [this] { actions_.show_about(); });
    menubar->addMenu(help_menu);
    root_->setMenuBar(menubar);
}

void WindowView::update_sizes_label() {
    widgets_.sizes_label->setText(texts::sizes_label_text(chosen_sizes(state_)));
    set_foreground(widgets_.sizes_label, QStringLiteral("#27ae60"));
}

void WindowView::show_choice() {
    const QStringList& pictures = state_.set_pictures.get();
    QString tooltip = state_.png_path.get();
    if (pictures.isEmpty()) {
        widgets_.path_label->setText(tooltip);
    } else {
        QStringList names;
        for (const QString& picture : pictures) names << QFileInfo(picture).fileName();
        widgets_.path_label->set_list(texts::pictures_shown_prefix(names.size()), names,
                                      texts::names_separator);
        tooltip = pictures.join('\n');
    }
    widgets_.path_label->parentWidget()->setToolTip(tooltip);
}

void WindowView::show_name() {
    // Several pictures: each icon is named after its picture, and the entry says so.
    const bool several = !state_.set_pictures.get().isEmpty();
    const QString& shown = several ? texts::name_by_picture : state_.output_name.get();
    widgets_.name_entry->setEnabled(!several);
    if (widgets_.name_entry->text() != shown) widgets_.name_entry->setText(shown);
}

void WindowView::show_hand_drawn() {
    std::vector<PreviewStrip::Mark> marks;
    for (const HandDrawnChoice& choice : state_.hand_drawn.get()) {
        const auto drawn =
            std::find_if(hand_drawn_pictures_.begin(), hand_drawn_pictures_.end(),
                         [&](const HandDrawnPicture& p) { return p.choice == choice; });
        marks.push_back({choice.size, texts::hand_drawn_tooltip(choice.picture),
                         drawn == hand_drawn_pictures_.end() ? QImage() : drawn->picture});
    }
    // Entries kept from an old icon are its maker's pictures drawn for their sizes.
    for (const veskaro::IconSize& size : state_.kept_sizes.get()) {
        marks.push_back({size, texts::kept_entry_tooltip});
    }
    widgets_.preview->set_marks(std::move(marks));
}

void WindowView::show_hand_drawn_picture(const HandDrawnChoice& choice, const QImage& picture) {
    std::erase_if(hand_drawn_pictures_,
                  [&](const HandDrawnPicture& p) { return p.choice.size == choice.size; });
    if (!picture.isNull()) hand_drawn_pictures_.push_back({choice, picture});
    show_hand_drawn();
}

void WindowView::show_tile_menu(veskaro::IconSize size, QPoint at) {
    auto* menu = new QMenu(root_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* replace = menu->addAction(texts::replace_size_entry(size), root_,
                                       [this, size] { actions_.choose_hand_drawn(size); });
    replace->setEnabled(model_.takes_hand_drawn());
    const std::vector<HandDrawnChoice>& chosen = state_.hand_drawn.get();
    if (std::any_of(chosen.begin(), chosen.end(),
                    [&](const HandDrawnChoice& choice) { return choice.size == size; })) {
        menu->addAction(texts::remove_hand_drawn_entry, root_,
                        [this, size] { model_.remove_hand_drawn(size); });
    }
    menu->popup(at);
}

void WindowView::take_drop(const QStringList& paths, QPoint at) {
    if (const std::optional<veskaro::IconSize> size = widgets_.preview->size_at(at)) {
        model_.drop_on_size(*size, paths);
    } else {
        model_.open_paths(paths);
    }
}

void WindowView::fit_width() {
    if (fitted_width_ == 0) return;  // the window is sized when it opens (starting_size)
    measure_afresh();
    const int needed = std::max(window_width, laid_out(content_).width());
    if (root_->width() < needed || root_->width() == fitted_width_) {
        // No wider than the screen, where the content scrolls instead.
        const QScreen* screen = root_->screen();
        const int room = screen ? screen->availableGeometry().width() -
                                      frame_margins(root_).left() - frame_margins(root_).right()
                                : needed;
        root_->resize(
            std::max(root_->width() == fitted_width_ ? 0 : root_->width(), std::min(needed, room)),
            root_->height());
    }
    fitted_width_ = root_->width();
}

void WindowView::measure_afresh() const {
    // Style sheets (the buttons' padding) apply once a widget is polished. A layout keeps the
    // size hints of its widgets until the event loop tells it they changed: a widget whose hint
    // changed since (the choice of sizes, as wide as its text) is measured anew.
    root_->ensurePolished();
    for (QWidget* widget : root_->findChildren<QWidget*>()) {
        widget->ensurePolished();
        widget->updateGeometry();
    }
    for (QLayout* layout : root_->findChildren<QLayout*>()) layout->invalidate();
}

QSize WindowView::starting_size() const {
    measure_afresh();
    // Each part as the window's layout gives it room: the menu bar at the window's width (some
    // styles give it a pixel more than its size hint), all that the scroll area holds, and the
    // status bar with its minimum height.
    const QSize content = laid_out(content_);
    const int width = std::max(window_width, content.width());
    const QMenuBar* menu_bar = root_->menuBar();
    int menu_height = menu_bar->heightForWidth(width);
    if (menu_height < 0) menu_height = menu_bar->sizeHint().height();
    return {width, menu_height + content.height() + laid_out(status_bar_).height()};
}

void WindowView::open_at_starting_size() {
    const QSize size = starting_size();
    root_->resize(size);
    fitted_width_ = size.width();
}

void WindowView::show_job_running() {
    give_focus_back_ = root_->focusWidget() == widgets_.btn_generate;
    if (give_focus_back_) widgets_.progress->setFocus(Qt::OtherFocusReason);
    show_busy(true);
    focus_during_job_ = root_->focusWidget();
}

void WindowView::show_set_running(std::size_t total) {
    show_job_running();
    widgets_.progress->setRange(0, static_cast<int>(total));
    widgets_.progress->setValue(0);
}

void WindowView::show_set_progress(std::size_t ended) {
    widgets_.progress->setValue(static_cast<int>(ended));
}

void WindowView::show_idle() {
    show_busy(false);
    // So Space or Enter generates again, as it did before; unless the user has moved the focus
    // during the job.
    if (give_focus_back_ && root_->focusWidget() == focus_during_job_) {
        widgets_.btn_generate->setFocus();
    }
    give_focus_back_ = false;
}

void WindowView::show_busy(bool busy) {
    widgets_.btn_generate->setEnabled(!busy);
    style_button(widgets_.btn_generate, busy ? generate_busy_colour : generate_idle_colour,
                 generate_padding_x, generate_padding_y);
    widgets_.progress->setRange(0, busy ? 0 : 1);
    widgets_.progress->setValue(0);
}

void WindowView::show_icon(const ShownIcon& icon) {
    if (icon.icon_data_pieces.empty()) {
        widgets_.preview->clear();
    } else if (icon.sizes == widgets_.preview->sizes()) {
        widgets_.preview->show_streams(icon.icon_data_pieces);
    }
}
