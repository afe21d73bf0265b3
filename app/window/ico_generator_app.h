// The main window's application object: the model, the job runner and the view wired together,
// and the dialogs and boxes around them.
#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "app/desktop/desktop.h"
#include "app/window/job_runner.h"
#include "app/window/window_model.h"
#include "app/window/window_state.h"
#include "app/window/window_view.h"
#include "icon/icon_job.h"
#include "icon/icon_set.h"
#include "icon/svg_helper.h"

class QMainWindow;

// What the program gives the window; tests give stand-ins.
struct WindowSetup {
    // The dialogs, boxes and the file manager.
    std::unique_ptr<Desktop> desktop;
    // Where the choices kept between runs are kept.
    std::unique_ptr<WindowSettings> settings;
    // What draws an SVG picture: where the program installed the helper.
    veskaro::SvgHelper svg_helper{};
    // The program's own folder, which never takes the icons by default.
    std::filesystem::path program_folder;
    IconJobFunction run_job = veskaro::run_icon_job;
    IconSetFunction run_set = veskaro::run_icon_set;
};

// Holds the window's model, runs its jobs with a JobRunner and builds its view; answers the
// view's commands that need a dialog, a box or a job, and shows what the runner tells. Dialogs
// and boxes go through `desktop`.
class ICOGeneratorApp final : public WindowActions, private JobEvents {
  public:
    ICOGeneratorApp(QMainWindow* root, WindowSetup setup);
    ICOGeneratorApp(const ICOGeneratorApp&) = delete;
    ICOGeneratorApp& operator=(const ICOGeneratorApp&) = delete;

    // The file dialog, for one picture or several; what is chosen goes to the model's
    // open_paths.
    void select_file() override;
    // The generate button: refuses when no picture is chosen; asks before a job replaces the
    // old icon or a file that is not an icon (No is the default, and a No starts no job, or
    // leaves those pictures of a set unmade); otherwise starts the job, or the set, the model
    // makes of the choices. The disabled button keeps a second job from starting before the
    // report.
    void start_generation() override;
    void show_help() override;
    void show_about() override;
    // "更改位置…": the folder dialog, whose folder the model takes.
    void change_folder() override;
    void choose_hand_drawn(veskaro::IconSize size) override;

    WindowModel& model() { return model_; }
    const WindowState& state() const { return model_.state(); }
    // The widgets, for tests to read.
    const WindowWidgets& widgets() const { return view_.widgets(); }

  private:
    void job_stage(const JobStage& stage) override;
    void job_done(const GenerationReport& report) override;
    void job_failed(const QString& message) override;
    void set_picture_started(const std::string& picture_name, std::size_t total) override;
    void set_picture_ended(const ShownIcon& icon) override;
    void set_done(const SetReport& report) override;
    void picture_read(std::uint64_t serial, const veskaro::PictureFacts& facts) override;
    void picture_drawn(std::uint64_t serial, const veskaro::Bytes& stream) override;
    void picture_unreadable(std::uint64_t serial, const QString& reason) override;
    void hand_drawn_read(const HandDrawnChoice& choice, const veskaro::Bytes& stream) override;
    void hand_drawn_unreadable(const HandDrawnChoice& choice, const QString& reason) override;

    void start_set(veskaro::IconSetJob set);
    // Asks whether to open the icons' folder, and opens it.
    void offer_to_open(const QString& folder);

    QMainWindow* root_;
    std::unique_ptr<Desktop> desktop_;
    WindowModel model_;
    WindowView view_;
    // Last, so it goes first: what its workers post once the window goes is dropped.
    JobRunner runner_;
};
