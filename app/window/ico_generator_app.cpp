/*
 * Turns the user's commands into dialogs, model changes and background jobs, and the jobs' results
 * into what the window and its boxes show. A command asks what it must, tells the model and the
 * view that work has begun, and hands the work to the runner. The runner's workers report back by
 * posting to the UI thread, where the event methods below update the view and the model before a
 * box opens. Results for the chosen picture carry the serial it was chosen under, so that late
 * ones can be dropped.
 */
#include "app/window/ico_generator_app.h"

#include <QMainWindow>
#include <optional>
#include <system_error>
#include <variant>
#include <vector>

#include "app/desktop/window_icon.h"
#include "app/qt_paths.h"
#include "app/qt_picture.h"
#include "app/texts.h"
#include "app/widgets/source_picture.h"
#include "app/window/output_folder.h"
#include "icon/naming.h"

namespace {
namespace fs = std::filesystem;

// Whether the folder the program runs in takes the icons unless a folder is chosen.
bool start_folder_takes_icons_here(const fs::path& program_folder) {
    // With an error code, current_path returns an empty path on failure instead of throwing out of
    // the constructor's initialisers.
    std::error_code error;
    return start_folder_takes_icons(fs::current_path(error), program_folder);
}

}  // namespace

// The members are initialised in the order the class declares them: the model is given svg_helper
// before the runner, the last of them, takes it by move.
ICOGeneratorApp::ICOGeneratorApp(QMainWindow* root, WindowSetup setup)
    : root_(root),
      desktop_(std::move(setup.desktop)),
      model_(std::move(setup.settings), start_folder_takes_icons_here(setup.program_folder),
             setup.svg_helper),
      view_(root, model_, *this),
      runner_(*this, std::move(setup.run_job), std::move(setup.run_set),
              std::move(setup.svg_helper)) {
    // The serial goes to the worker and comes back with each result, where is_current_picture
    // compares it with the choice of that moment.
    model_.on_picture_chosen([this](std::uint64_t serial, const fs::path& path) {
        SourcePicture* shown = widgets().source_picture;
        if (path.empty()) {
            shown->clear();
            return;
        }
        shown->show_reading();
        // Without a thread the box stays empty; the job reads the picture as always.
        if (!runner_.read_picture(serial, path, shown->picture_side())) shown->clear();
    });
    model_.on_hand_drawn_chosen(
        [this](const HandDrawnChoice& choice, const veskaro::EncodeOptions& options) {
            runner_.read_hand_drawn(choice, options);
        });
    model_.on_no_pictures_found([this] {
        // Once the event that brought the paths has returned: a drag's source is not kept
        // waiting for the drop's end while the box is open, and at start-up the box opens over
        // the window.
        runner_.after_this_event([this] {
            desktop_->show_error(root_, texts::error_title, texts::no_pictures_found());
        });
    });
    root_->setWindowTitle(texts::window_title);
    set_window_icon(root_);
    view_.open_at_starting_size();
}

void ICOGeneratorApp::select_file() {
    const QStringList paths =
        desktop_->choose_files(root_, texts::file_dialog_title, texts::file_dialog_filters(), true);
    // An empty list, as when nothing was picked, leaves the present choice as it is.
    if (!paths.isEmpty()) model_.open_paths(paths);
}

void ICOGeneratorApp::change_folder() {
    model_.choose_output_folder(
        desktop_->choose_folder(root_, texts::folder_dialog_title, model_.output_folder_shown()));
}

void ICOGeneratorApp::choose_hand_drawn(veskaro::IconSize size) {
    const QStringList chosen = desktop_->choose_files(root_, texts::hand_drawn_dialog_title(size),
                                                      texts::file_dialog_filters(), false);
    if (!chosen.isEmpty()) model_.set_hand_drawn(size, chosen.front());
}

void ICOGeneratorApp::start_generation() {
    // Holds a set, a single job, or neither when there is nothing to make; the branches below take
    // them in that order.
    WindowModel::Work work = model_.work();
    if (auto* set = std::get_if<veskaro::IconSetJob>(&work)) {
        start_set(std::move(*set));
        return;
    }
    auto* job = std::get_if<veskaro::IconJob>(&work);
    if (!job) {
        desktop_->show_error(root_, texts::error_title, texts::no_picture_chosen);
        return;
    }
    // Each replacement is asked about here, with No as the default answer, and the job checks
    // once more before it writes. A Yes answers one question; the check may then ask the next.
    for (int asked = 0; asked < 2; ++asked) {
        // Looked up anew on each turn, since a Yes changes the job. With an old icon in the way,
        // the first turn asks about it and the second finds no question and leaves the loop. After
        // two answers of Yes the job starts without a third look here.
        const std::optional<ReplaceQuestion> question = WindowModel::question_before(*job);
        if (!question) break;
        const QString output = WindowModel::output_shown(*job);
        if (!desktop_->ask_risky_yes_no(root_, texts::replace_title,
                                        *question == ReplaceQuestion::old_icon
                                            ? texts::replace_old_icon_question(output)
                                            : texts::replace_non_icon_question(output))) {
            // Nothing has been marked as running yet, so a No needs nothing undone.
            return;
        }
        // Records the Yes in the job itself, which is what the next question_before and then the
        // runner are given.
        WindowModel::allow(*job, *question);
    }
    // The model and the view must show the job running before the runner is called: when no thread
    // can be started, run_job calls job_failed at once, on this thread. In the other order, the
    // window would be marked as running after that failure, with no job left to end it.
    model_.job_started();
    view_.show_job_running();
    runner_.run_job(std::move(*job));
}

void ICOGeneratorApp::start_set(veskaro::IconSetJob set) {
    // One question for all of them; their pictures fail, and the others are made, on a No.
    const QStringList not_icons = WindowModel::outputs_not_icons(set);
    if (!not_icons.isEmpty()) {
        // One flag serves the whole set, and it is touched only when there was something to ask. A
        // No does not return here; the set still starts.
        set.may_replace_non_icon = desktop_->ask_risky_yes_no(
            root_, texts::replace_title, texts::replace_non_icons_question(not_icons));
    }
    // Model and view come before the runner for the same reason as with a single job. The count is
    // read before the set is moved away.
    model_.set_started();
    view_.show_set_running(set.pictures.size());
    runner_.run_set(std::move(set));
}

void ICOGeneratorApp::job_stage(const JobStage& stage) { model_.job_stage(stage); }

void ICOGeneratorApp::job_done(const GenerationReport& report) {
    view_.show_idle();
    // Asked for before model_.job_done, so that it is in place when the model takes the report.
    if (!report.notes.empty()) view_.show_next_status_whole();
    model_.job_done(report);
    desktop_->show_information(
        root_, texts::success_title,
        texts::success_message(QString::fromStdString(report.output_path), report.file_size,
                               QString::fromStdString(veskaro::sizes_text(report.sizes, "、"))));
    // Made absolute before the parent is taken: the parent of a bare "a.ico" would be an empty
    // path, which names no folder to open.
    offer_to_open(
        from_path(absolute_path(veskaro::path_from_utf8(report.output_path)).parent_path()));
}

// Ends a set as well as a single job: it comes when the set's run throws as a whole, or when its
// worker cannot start. Pictures that fail one by one are listed in set_done's report instead.
void ICOGeneratorApp::job_failed(const QString& message) {
    view_.show_idle();
    model_.job_failed();
    desktop_->show_error(root_, texts::failed_title, texts::failure_message(message));
}

void ICOGeneratorApp::set_picture_started(const std::string& picture_name, std::size_t total) {
    model_.set_picture_started(picture_name, total);
}

// A picture that was not made ends too, with an empty icon, so it still counts as progress.
// Several pictures may be under way at once, so starts and ends can interleave.
void ICOGeneratorApp::set_picture_ended(const ShownIcon& icon) {
    view_.show_set_progress(model_.set_picture_ended(icon));
}

void ICOGeneratorApp::set_done(const SetReport& report) {
    view_.show_idle();
    model_.set_done(report);
    std::vector<texts::SetFailure> failures;
    for (const SetReport::Failure& failure : report.failures) {
        failures.push_back(
            {QString::fromStdString(failure.picture_name), QString::fromStdString(failure.reason)});
    }
    std::vector<texts::SetNote> notes;
    // Flattened to one entry per note: a picture with two notes gives two entries under the same
    // name.
    for (const SetReport::Notes& picture : report.notes) {
        for (const veskaro::IconNote& note : picture.notes) {
            notes.push_back({QString::fromStdString(picture.picture_name), texts::note_text(note)});
        }
    }
    const QString folder = from_path(absolute_path(report.output_folder));
    const QString summary =
        texts::set_summary(report.made, failures, folder,
                           QString::fromStdString(veskaro::sizes_text(report.sizes, "、")), notes);
    // With failures, the count made decides: 3 made and 2 failed is a warning, 0 made and 2 failed
    // an error.
    if (failures.empty()) {
        desktop_->show_information(root_, texts::success_title, summary);
    } else if (report.made > 0) {
        desktop_->show_warning(root_, texts::some_failed_title, summary);
    } else {
        desktop_->show_error(root_, texts::failed_title, summary);
        return;  // no icon to see in the folder
    }
    offer_to_open(folder);
}

// A reading worker is not stopped when another picture is chosen. If picture 5 is chosen while 4
// is being read, the results for 4 still arrive and are dropped by this test, as in the two
// methods below.
void ICOGeneratorApp::picture_read(std::uint64_t serial, const veskaro::PictureFacts& facts) {
    if (!model_.is_current_picture(serial)) return;
    widgets().source_picture->show_facts(
        texts::picture_facts(facts.width, facts.height, QString::fromStdString(facts.format)));
}

// The worker sends plain bytes, and the image is made from them here on the UI thread. It follows
// picture_read, which the same worker posts first.
void ICOGeneratorApp::picture_drawn(std::uint64_t serial, const veskaro::Bytes& stream) {
    if (!model_.is_current_picture(serial)) return;
    widgets().source_picture->show_picture(decode_stream(stream));
}

// Can come after picture_read, when the header was readable but drawing failed; the facts already
// shown are then replaced.
void ICOGeneratorApp::picture_unreadable(std::uint64_t serial, const QString& reason) {
    if (!model_.is_current_picture(serial)) return;
    widgets().source_picture->show_unreadable(reason);
    model_.picture_unreadable(serial, reason);
}

// Has no serial: the choice itself travels with the stream and tells the view which picture and
// size it belongs to.
void ICOGeneratorApp::hand_drawn_read(const HandDrawnChoice& choice, const veskaro::Bytes& stream) {
    view_.show_hand_drawn_picture(choice, decode_stream(stream));
}

void ICOGeneratorApp::hand_drawn_unreadable(const HandDrawnChoice& choice, const QString& reason) {
    model_.hand_drawn_unreadable(choice, reason);
}

// Asked once the icons are written, so a folder that does not open brings only a warning and
// changes nothing in the job's result.
void ICOGeneratorApp::offer_to_open(const QString& folder) {
    if (!desktop_->ask_yes_no(root_, texts::open_folder_title, texts::open_folder_question)) {
        return;
    }
    if (!desktop_->open_folder(folder)) {
        desktop_->show_warning(root_, texts::open_folder_title,
                               texts::open_folder_failed.arg(folder));
    }
}

void ICOGeneratorApp::show_help() {
    desktop_->show_information(root_, texts::help_entry, texts::help_text);
}

void ICOGeneratorApp::show_about() {
    desktop_->show_information(root_, texts::about_entry, texts::about_text);
}
