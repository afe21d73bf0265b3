// The main window's controller: the user's commands, the generation jobs on their worker
// threads, and their reports.
#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/desktop/desktop.h"
#include "app/texts.h"
#include "app/window/window_state.h"
#include "app/window/window_view.h"
#include "icon/icon_job.h"
#include "icon/icon_set.h"
#include "icon/icon_types.h"
#include "icon/image_preparation.h"
#include "icon/svg_helper.h"

class QMainWindow;
class QSettings;
class UiThreadPoster;

// The job a window runs for one picture: veskaro::run_icon_job, or a stand-in that tests hold
// open or fail. It runs on the job's worker thread and reports as run_icon_job does: stages
// through the callbacks, failures as exceptions whose message is the user's sentence.
using IconJobFunction =
    std::function<veskaro::IconReport(const veskaro::IconJob&, const veskaro::IconJobStages&)>;
// The same for several pictures: veskaro::run_icon_set, or a stand-in.
using IconSetFunction = std::function<std::vector<veskaro::IconSetOutcome>(
    const veskaro::IconSetJob&, const veskaro::IconSetEvents&, std::stop_token)>;

// What the program gives the window; tests give stand-ins.
struct WindowSetup {
    // The dialogs, boxes and the file manager.
    std::unique_ptr<Desktop> desktop;
    // Where the choices kept between runs are kept: the set of sizes and the output folder.
    std::unique_ptr<QSettings> settings;
    // What draws an SVG picture: where the program installed the helper.
    veskaro::SvgHelper svg_helper{};
    // The program's own folder, which never takes the icons by default.
    std::filesystem::path program_folder;
    IconJobFunction run_job = veskaro::run_icon_job;
    IconSetFunction run_set = veskaro::run_icon_set;
};

// What a job that succeeded tells the window, made on its worker from plain values.
struct GenerationReport {
    std::string output_path;  // the icon file as the job named it, UTF-8
    std::uint64_t file_size = 0;
    std::vector<veskaro::IconSize> sizes;  // in the file's order
    // The PNG streams written, in the order of `sizes`: the preview shows the file's own pictures.
    std::vector<veskaro::Bytes> icon_data_pieces;
    std::string source_path;  // the picture the icon was made from, as the job copied it
    std::vector<veskaro::IconNote> notes;       // what the user should know of the icon
    std::vector<veskaro::IconSize> kept_sizes;  // kept from the icon it was made from
};

// What a set tells the window when it has ended, made on its worker from plain values.
struct SetReport {
    std::size_t made = 0;
    struct Failure {
        std::string picture_name;  // the picture's file name, UTF-8
        std::string reason;        // the core's sentence
    };
    std::vector<Failure> failures;  // in the order of the pictures
    struct Notes {
        std::string picture_name;  // the picture's file name, UTF-8
        std::vector<veskaro::IconNote> notes;
    };
    std::vector<Notes> notes;  // of the pictures made with notes, in the order of the pictures
    std::filesystem::path output_folder;
    std::vector<veskaro::IconSize> sizes;
};

// The application object: holds the window's state, builds its view, and runs the user's
// commands. A job runs `run_job`, a set of pictures `run_set`, on a detached worker thread that
// touches no widget and no state; its stage texts and its one report come back through a
// UiThreadPoster, which drops them once the window is gone. Dialogs and boxes go through
// `desktop`.
class ICOGeneratorApp {
  public:
    ICOGeneratorApp(QMainWindow* root, WindowSetup setup);
    // Drops what running jobs still post; a set starts no further picture.
    ~ICOGeneratorApp();
    ICOGeneratorApp(const ICOGeneratorApp&) = delete;
    ICOGeneratorApp& operator=(const ICOGeneratorApp&) = delete;

    // The file dialog, for one picture or several; what is chosen goes to open_paths.
    void select_file();
    // Makes `path` the picture: the path display, the status text and the proposed name; and,
    // read on a worker thread, the picture itself beside the tiles with its size and format, or
    // at once the reason it cannot be read. Pictures drawn for sizes go when another picture
    // replaces the one they were chosen for.
    void choose_path(const QString& path);
    // Makes `pictures` a set: each becomes an icon of its own name in the output folder.
    void choose_set(const QStringList& pictures);
    // Files and folders dropped on the window, chosen in the file dialog or named on the command
    // line: one file is chosen as the picture, by its absolute path; several, or a folder (its
    // pictures), are chosen as a set. When they hold no picture, the error box says so, once the
    // current event is handled.
    void open_paths(const QStringList& paths);
    // "更改位置…": the folder dialog; a folder chosen there takes the icons from now on, also
    // in later runs.
    void change_folder();
    // The set of sizes named `set_name` (veskaro::size_sets()), kept for later runs too.
    void choose_size_set(const std::string& set_name);
    // A picture drawn for `size`, chosen with the file dialog, dropped onto its tile, or no
    // longer used; the next job uses it for that size.
    void choose_hand_drawn(veskaro::IconSize size);
    void set_hand_drawn(veskaro::IconSize size, const QString& picture);
    void remove_hand_drawn(veskaro::IconSize size);
    // Paths dropped onto the tile of `size`: one picture is drawn for that size, anything else is
    // opened as a drop anywhere else.
    void drop_on_size(veskaro::IconSize size, const QStringList& paths);
    // The generate button: refuses when no picture is chosen; asks before an output that is not
    // an icon file is replaced (No is the default, and a No starts no job, or leaves those
    // pictures of a set unmade); otherwise starts a job, or a set, on copies of the choices.
    // The disabled button keeps a second job from starting before the report.
    void start_generation();
    void show_help();
    void show_about();

    // The window's state, which the view shows; and its widgets, for tests to read.
    WindowState& state() { return state_; }
    const WindowWidgets& widgets() const { return view_.widgets(); }

  private:
    // The folder the icons go to: a chosen one; the start folder (an empty path: names stay
    // relative to it, as they always were); or the chosen picture's folder, none while no
    // picture is chosen.
    std::optional<std::filesystem::path> output_folder() const;
    // The one picture's icon in `folder`, as the job writes it.
    std::filesystem::path single_output(const std::filesystem::path& folder) const;
    void show_output_path();
    void start_set();

    // The bodies of the jobs' worker threads. They touch no widget, no state and no Qt object:
    // they speak to the window only through `ui`, which drops their posts once the window is
    // gone, and their posts carry plain standard values, from which the UI thread makes its
    // texts.
    static void generate_ico(std::shared_ptr<UiThreadPoster> ui, ICOGeneratorApp* app,
                             IconJobFunction run_job, veskaro::IconJob job);
    static void generate_icon_set(std::shared_ptr<UiThreadPoster> ui, ICOGeneratorApp* app,
                                  IconSetFunction run_set, veskaro::IconSetJob job,
                                  std::stop_token stop);
    // Reads the chosen picture's header, then draws it small, for the box beside the tiles; on
    // a worker thread, as a job's, posting through `ui`. `serial` tells its posts from those
    // of a picture chosen before.
    static void read_chosen_picture(std::shared_ptr<UiThreadPoster> ui, ICOGeneratorApp* app,
                                    std::uint64_t serial, std::filesystem::path path, int side,
                                    veskaro::SvgHelper svg_helper);
    void picture_read(std::uint64_t serial, const veskaro::PictureFacts& facts);
    void picture_drawn(std::uint64_t serial, const veskaro::Bytes& stream);
    void picture_unreadable(std::uint64_t serial, const QString& reason);
    // Draws the picture chosen for a size as the job will, on a worker thread, for its tile.
    static void read_hand_drawn(std::shared_ptr<UiThreadPoster> ui, ICOGeneratorApp* app,
                                HandDrawnChoice choice, veskaro::EncodeOptions options);
    void hand_drawn_read(const HandDrawnChoice& choice, const veskaro::Bytes& stream);
    void hand_drawn_unreadable(const HandDrawnChoice& choice, const QString& reason);
    // Starts `body` on a detached worker thread; reports the failure to start one.
    void start_worker(std::function<void()> body);
    veskaro::IconLayout chosen_layout() const;
    // Empties the preview, and forgets which sizes the icon shown there kept.
    void clear_icon();
    void generation_complete(const GenerationReport& report);
    void generation_failed(const QString& error_msg);
    void set_picture_started(const std::string& picture_name, std::size_t total);
    void set_picture_ended(const std::vector<veskaro::IconSize>& sizes,
                           const std::vector<veskaro::Bytes>& icon_data_pieces);
    void set_complete(const SetReport& report);
    // Asks whether to open the icons' folder, and opens it.
    void offer_to_open(const QString& folder);

    QMainWindow* root_;
    WindowState state_;
    std::unique_ptr<Desktop> desktop_;
    std::unique_ptr<QSettings> settings_;
    veskaro::SvgHelper svg_helper_;
    IconJobFunction run_job_;
    IconSetFunction run_set_;
    // Whether the start folder takes the icons unless a folder is chosen.
    bool start_folder_takes_icons_ = true;
    QString chosen_folder_;  // "更改位置…", as the system writes paths; empty while none
    // The pictures of the running set, and how many of them have started and ended.
    QStringList running_set_;
    std::size_t set_started_ = 0, set_ended_ = 0;
    // The picture whose box beside the tiles is being filled: posts of any other are dropped.
    std::uint64_t picture_serial_ = 0;
    std::stop_source closing_;  // asked to stop when the window goes
    std::shared_ptr<UiThreadPoster> ui_;
    WindowView view_;  // after the state it shows and the poster
};
