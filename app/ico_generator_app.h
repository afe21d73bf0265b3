// The main window's controller: the user's commands, the generation job on its worker thread,
// and its reports.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/desktop.h"
#include "app/window_state.h"
#include "app/window_view.h"
#include "icon/icon_job.h"
#include "icon/icon_types.h"
#include "icon/svg_helper.h"

class QMainWindow;
class UiThreadPoster;

// The job a window runs: veskaro::run_icon_job, or a stand-in that tests hold open or fail. It
// runs on the job's worker thread and reports as run_icon_job does: stages through the callbacks,
// failures as exceptions whose message is the user's sentence.
using IconJobFunction =
    std::function<veskaro::IconReport(const veskaro::IconJob&, const veskaro::IconJobStages&)>;

// What a job starts from: the window's choices, copied on the UI thread when it starts.
struct GenerationInputs {
    std::string source_path;      // the picture's path, UTF-8
    std::string raw_output_name;  // the output name as typed, UTF-8
    veskaro::SvgHelper svg_helper;  // what draws an SVG picture
};

// What a job that succeeded tells the window, made on its worker from plain values.
struct GenerationReport {
    std::string output_path;  // the icon file as the job named it, UTF-8
    std::uint64_t file_size = 0;
    std::vector<veskaro::IconSize> sizes;  // in the file's order
    // The PNG streams written, in the order of `sizes`: the preview shows the file's own pictures.
    std::vector<veskaro::Bytes> icon_data_pieces;
    std::string source_path;  // the picture the icon was made from, as the job copied it
};

// The application object: holds the window's state, builds its view, and runs the user's
// commands. A job runs `run_job` on a detached worker thread that touches no widget and no state;
// its stage texts and its one report come back through a UiThreadPoster, which drops them once
// the window is gone. Dialogs and boxes go through `desktop`.
class ICOGeneratorApp {
  public:
    // `svg_helper` is what draws an SVG picture: where the program installed the helper. `run_job`
    // is the job itself; tests give a stand-in.
    explicit ICOGeneratorApp(QMainWindow* root,
                             std::unique_ptr<Desktop> desktop = std::make_unique<QtDesktop>(),
                             veskaro::SvgHelper svg_helper = {},
                             IconJobFunction run_job = veskaro::run_icon_job);
    ~ICOGeneratorApp();
    ICOGeneratorApp(const ICOGeneratorApp&) = delete;
    ICOGeneratorApp& operator=(const ICOGeneratorApp&) = delete;

    // The file dialog; a chosen file goes to choose_path.
    void select_file();
    // Makes `path` the picture: the path display, the status text and the proposed name. The
    // file is not read until a job runs, as with any choice.
    void choose_path(const QString& path);
    // Files dropped on the window or named on the command line: one that is not a folder is
    // chosen, by its absolute path; anything else (several, a folder, none) only shows the
    // error box saying one picture file is needed, once the current event is handled.
    void open_paths(const QStringList& paths);
    // The generate button: refuses when no picture is chosen; otherwise starts a job on copies of
    // the choices. The disabled button keeps a second job from starting before the report.
    void start_generation();
    void show_help();
    void show_about();

    // The window's state, which the view shows; and its widgets, for tests to read.
    WindowState& state() { return state_; }
    const WindowWidgets& widgets() const { return view_.widgets(); }

  private:
    // The body of a job's worker thread. It touches no widget, no state and no Qt object: it
    // speaks to the window only through `ui`, which drops its posts once the window is gone, and
    // its posts carry plain standard values, from which the UI thread makes its texts.
    static void generate_ico(std::shared_ptr<UiThreadPoster> ui, ICOGeneratorApp* app,
                             IconJobFunction run_job, GenerationInputs inputs);
    void generation_complete(const GenerationReport& report);
    void generation_failed(const QString& error_msg);

    QMainWindow* root_;
    WindowState state_;
    std::unique_ptr<Desktop> desktop_;
    veskaro::SvgHelper svg_helper_;
    IconJobFunction run_job_;
    std::shared_ptr<UiThreadPoster> ui_;
    WindowView view_;  // after the state it shows and the poster
};
