// The main window's widgets, built top to bottom in the order they are seen, each bound to the
// window's state and connected to its command where it is built.
#pragma once

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <cstddef>
#include <string>
#include <vector>

#include "app/window/window_model.h"
#include "app/window/window_state.h"
#include "icon/icon_types.h"

class ElidingLabel;
class NameEntry;
class PreviewStrip;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QMainWindow;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;
class SourcePicture;

// The widgets the controller changes, and that tests may read.
struct WindowWidgets {
    ElidingLabel* path_label = nullptr;
    NameEntry* name_entry = nullptr;
    QPushButton* btn_change_folder = nullptr;
    ElidingLabel* output_path_label = nullptr;
    QLabel* sizes_label = nullptr;
    QComboBox* size_choice = nullptr;  // each item's data is its set's name
    QCheckBox* pad_choice = nullptr;
    QCheckBox* classic_choice = nullptr;
    QCheckBox* resample_all_choice = nullptr;  // shown while the picture is an icon file
    QPushButton* btn_generate = nullptr;
    QProgressBar* progress = nullptr;
    SourcePicture* source_picture = nullptr;
    PreviewStrip* preview = nullptr;
    ElidingLabel* status_label = nullptr;
};

// What the view asks of the application object: the commands that open a dialog or a box, or
// start a job. Every other command goes to the model.
class WindowActions {
  public:
    virtual void select_file() = 0;
    virtual void start_generation() = 0;
    virtual void show_help() = 0;
    virtual void show_about() = 0;
    virtual void change_folder() = 0;
    // A picture drawn for `size`, to be chosen with the file dialog.
    virtual void choose_hand_drawn(veskaro::IconSize size) = 0;

  protected:
    ~WindowActions() = default;
};

// Builds every widget of `root` and its menu bar, shows the model's state and hands the user's
// actions to the model, or to `actions` where a dialog, a box or a job is needed. It writes no
// state and keeps no rule of its own; it knows nothing of jobs: the application object tells it
// when one begins and ends. The widgets belong to `root`.
class WindowView {
  public:
    WindowView(QMainWindow* root, WindowModel& model, WindowActions& actions);
    WindowView(const WindowView&) = delete;
    WindowView& operator=(const WindowView&) = delete;

    const WindowWidgets& widgets() const { return widgets_; }

    // The size the window opens at: 550 pixels wide, or as wide as its content needs, and as tall
    // as its content in the fonts it is drawn with (the preview strip's room included), so
    // nothing scrolls where the screen has room for it.
    QSize starting_size() const;
    void open_at_starting_size();

    // A job runs: the generate button disabled and grey, the progress bar moving. The button
    // cannot keep the keyboard focus, which would pass to the select button, where a repeated
    // Space or Enter opens the file dialog in the middle of the job: the bar takes it instead.
    void show_job_running();
    // A set of `total` pictures runs: the same, with the bar showing how many have ended.
    void show_set_running(std::size_t total);
    void show_set_progress(std::size_t ended);
    // No job runs: the button enabled and green, the bar still; the focus back on the button if
    // the job took it from there and the user has not moved it since.
    void show_idle();
    // The next status text (a job's report with what it noted) is shown whole: the status bar
    // takes the lines it needs, up to four, from the window's spare height, and the window grows
    // by what is still missing, so that the content above does not scroll. Any other status is
    // shortened to one line, as a name that is long must never size the window.
    void show_next_status_whole();

    // The picture chosen for a size, drawn for it as the job will draw it: its tile shows it
    // until the icon is made, while that picture is still the one chosen for the size.
    void show_hand_drawn_picture(const HandDrawnChoice& choice, const QImage& picture);

  private:
    void create_widgets();
    QWidget* create_heading(QWidget* parent);
    QGroupBox* create_select_frame(QWidget* parent);
    QGroupBox* create_output_frame(QWidget* parent);
    QWidget* create_generate_row(QWidget* parent);
    QProgressBar* create_progress(QWidget* parent);
    QWidget* create_preview(QWidget* parent);
    QWidget* create_status_bar(QWidget* parent);
    // Grows the window by the height the status label needs beyond the spare height.
    void make_room_for_status(const ElidingLabel* status_label);
    QWidget* create_size_row(QWidget* parent);
    // A check box on `row` that shows `value` and changes it through `change`.
    QCheckBox* add_choice(QHBoxLayout* row, const QString& text, const ObservedValue<bool>& value,
                          void (WindowModel::*change)(bool));
    void create_menu();
    // Binds what shows the state to it; each shows the state's value at once.
    void show_state();
    void update_sizes_label();
    void show_choice();
    void show_name();
    void show_hand_drawn();
    // The pictures of the icon shown, from its PNG streams in the file's order, when they are
    // the sizes the window shows; or none.
    void show_icon(const ShownIcon& icon);
    void show_tile_menu(veskaro::IconSize size, QPoint at);
    void take_drop(const QStringList& paths, QPoint at);
    // Makes the window wide enough for its content, as the set of sizes changes; and narrower
    // again, down to its opening width, if it was only ever made wider here.
    void fit_width();
    void measure_afresh() const;
    void show_busy(bool busy);

    QMainWindow* root_;
    WindowModel& model_;
    const WindowState& state_;
    WindowActions& actions_;
    WindowWidgets widgets_;
    // What scrolls when the window is too small for it, and the status bar under it.
    QWidget* content_ = nullptr;
    QWidget* status_bar_ = nullptr;
    QScrollArea* scroll_area_ = nullptr;  // everything above the status bar
    int fitted_width_ = 0;                // the width fit_width() last gave the window
    bool give_focus_back_ = false;
    bool next_status_whole_ = false;
    QPointer<QWidget> focus_during_job_;
    struct HandDrawnPicture {
        HandDrawnChoice choice;
        QImage picture;
    };
    std::vector<HandDrawnPicture> hand_drawn_pictures_;
};
