#include "app/window/ico_generator_app.h"

#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QSettings>
#include <algorithm>
#include <filesystem>
#include <new>
#include <system_error>
#include <thread>

#include "app/desktop/window_icon.h"
#include "app/picture_paths.h"
#include "app/qt_picture.h"
#include "app/ui_thread.h"
#include "app/widgets/source_picture.h"
#include "app/window/output_folder.h"
#include "icon/naming.h"
#include "icon/picture_input.h"
#include "icon/request.h"
#include "icon/size_sets.h"

namespace {
namespace fs = std::filesystem;
using veskaro::Bytes;

// What the window keeps between runs.
const QString size_set_key = QStringLiteral("sizes");
const QString output_folder_key = QStringLiteral("output_folder");
const QString classic_layout_key = QStringLiteral("classic_layout");

QString from_path(const fs::path& path) {
    return QDir::toNativeSeparators(QString::fromStdU16String(path.u16string()));
}

fs::path to_path(const QString& path) { return veskaro::path_from_utf8(path.toStdString()); }

// Whether the output of `job` is its picture, an icon file, which the user may let it replace.
bool replaces_source_icon(const veskaro::IconJob& job) {
    return veskaro::writes_over_source(job.source, job.output) && veskaro::is_icon_file(job.source);
}

// Whether `job` would replace a file that is not an icon, which the user is asked about first;
// not when its output is one of its pictures, which the job refuses whatever the answer.
bool replaces_non_icon(const veskaro::IconJob& job) {
    if (veskaro::writes_over_source(job.source, job.output)) return false;
    for (const veskaro::HandDrawnSize& drawn : job.hand_drawn) {
        if (veskaro::writes_over_source(drawn.picture, job.output)) return false;
    }
    return veskaro::would_replace_non_icon(job.output);
}

}  // namespace

ICOGeneratorApp::ICOGeneratorApp(QMainWindow* root, WindowSetup setup)
    : root_(root),
      desktop_(std::move(setup.desktop)),
      settings_(std::move(setup.settings)),
      svg_helper_(std::move(setup.svg_helper)),
      run_job_(std::move(setup.run_job)),
      run_set_(std::move(setup.run_set)),
      ui_(std::make_shared<UiThreadPoster>()),
      view_(root, state_,
            {.select_file = [this] { select_file(); },
             .start_generation = [this] { start_generation(); },
             .show_help = [this] { show_help(); },
             .show_about = [this] { show_about(); },
             .open_paths = [this](const QStringList& paths) { open_paths(paths); },
             .change_folder = [this] { change_folder(); },
             .choose_size_set = [this](const std::string& name) { choose_size_set(name); },
             .choose_hand_drawn = [this](veskaro::IconSize size) { choose_hand_drawn(size); },
             .drop_on_size = [this](veskaro::IconSize size,
                                    const QStringList& paths) { drop_on_size(size, paths); },
             .remove_hand_drawn = [this](veskaro::IconSize size) { remove_hand_drawn(size); }}) {
    std::error_code error;
    start_folder_takes_icons_ =
        start_folder_takes_icons(fs::current_path(error), setup.program_folder);
    // Choices of earlier runs that still hold.
    const std::string size_set = settings_->value(size_set_key).toString().toStdString();
    if (veskaro::size_set_named(size_set)) state_.size_set.set(size_set);
    const QString folder = settings_->value(output_folder_key).toString();
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) chosen_folder_ = folder;
    state_.classic_layout.set(settings_->value(classic_layout_key, false).toBool());
    state_.classic_layout.observe(
        [this](bool classic) { settings_->setValue(classic_layout_key, classic); });

    state_.png_path.observe([this](const QString&) { show_output_path(); });
    state_.set_pictures.observe([this](const QStringList&) { show_output_path(); });
    state_.output_name.observe([this](const QString&) { show_output_path(); });

    root_->setWindowTitle(texts::window_title);
    set_window_icon(root_);
    view_.open_at_starting_size();
}

ICOGeneratorApp::~ICOGeneratorApp() {
    closing_.request_stop();
    ui_->close();
}

void ICOGeneratorApp::select_file() {
    const QStringList paths =
        desktop_->choose_files(root_, texts::file_dialog_title, texts::file_dialog_filters(), true);
    if (!paths.isEmpty()) open_paths(paths);
}

void ICOGeneratorApp::choose_path(const QString& path) {
    const QString base_name = QFileInfo(path).fileName();
    // As the system writes paths: C:\图片\logo.png on Windows, where Qt gives C:/图片/logo.png.
    const QString native_path = QDir::toNativeSeparators(path);
    // Pictures drawn for sizes belong to the picture they were chosen for (or to the next one
    // chosen, when they came first).
    const bool other_picture =
        !state_.set_pictures.get().isEmpty() ||
        (!state_.png_path.get().isEmpty() && state_.png_path.get() != native_path);
    if (other_picture) state_.hand_drawn.set({});
    state_.set_pictures.set({});
    state_.png_path.set(native_path);
    state_.picture_is_icon.set(veskaro::is_icon_file(to_path(path)));
    clear_icon();
    state_.status_text.set(texts::selected_prefix + base_name);
    state_.output_name.set(QString::fromStdString(veskaro::file_stem(base_name.toStdString())));

    SourcePicture* shown = widgets().source_picture;
    shown->show_reading();
    const std::uint64_t serial = ++picture_serial_;
    try {
        std::thread([ui = ui_, app = this, serial, path = to_path(native_path),
                     side = shown->picture_side(), helper = svg_helper_]() mutable {
            read_chosen_picture(std::move(ui), app, serial, std::move(path), side,
                                std::move(helper));
        }).detach();
    } catch (const std::system_error&) {
        // Without a thread the box stays empty; the job reads the picture as always.
        shown->clear();
    }
}

void ICOGeneratorApp::choose_set(const QStringList& pictures) {
    QStringList native_pictures;
    for (const QString& picture : pictures) native_pictures << QDir::toNativeSeparators(picture);
    // Each picture of a set is made alone: pictures drawn for sizes are for one picture.
    state_.hand_drawn.set({});
    state_.png_path.set({});
    state_.set_pictures.set(native_pictures);
    state_.picture_is_icon.set(false);
    clear_icon();
    ++picture_serial_;
    widgets().source_picture->clear();
    state_.status_text.set(texts::pictures_selected(native_pictures.size()));
}

void ICOGeneratorApp::open_paths(const QStringList& paths) {
    const QStringList pictures = pictures_in(paths);
    if (pictures.size() == 1 && !any_folder(paths)) {
        choose_path(pictures.front());
    } else if (!pictures.isEmpty()) {
        choose_set(pictures);
    } else {
        // Once the event that brought the paths has returned: a drag's source is not kept
        // waiting for the drop's end while the box is open, and at start-up the box opens over
        // the window.
        ui_->post([this] {
            desktop_->show_error(root_, texts::error_title, texts::no_pictures_found());
        });
    }
}

void ICOGeneratorApp::change_folder() {
    const std::optional<fs::path> folder = output_folder();
    const QString start = folder ? from_path(absolute_path(*folder)) : QString();
    const QString chosen = desktop_->choose_folder(root_, texts::folder_dialog_title, start);
    if (chosen.isEmpty()) return;
    chosen_folder_ = QDir::toNativeSeparators(chosen);
    settings_->setValue(output_folder_key, chosen_folder_);
    show_output_path();
}

void ICOGeneratorApp::choose_size_set(const std::string& set_name) {
    if (!veskaro::size_set_named(set_name)) return;
    // The tiles of other sizes are empty: the icon they showed, and what it kept, are gone.
    if (set_name != state_.size_set.get()) state_.kept_sizes.set({});
    state_.size_set.set(set_name);
    settings_->setValue(size_set_key, QString::fromStdString(set_name));
}

void ICOGeneratorApp::choose_hand_drawn(veskaro::IconSize size) {
    const QStringList chosen = desktop_->choose_files(root_, texts::hand_drawn_dialog_title(size),
                                                      texts::file_dialog_filters(), false);
    if (!chosen.isEmpty()) set_hand_drawn(size, chosen.front());
}

void ICOGeneratorApp::set_hand_drawn(veskaro::IconSize size, const QString& picture) {
    const QString native_picture = QDir::toNativeSeparators(QFileInfo(picture).absoluteFilePath());
    std::vector<HandDrawnChoice> chosen = state_.hand_drawn.get();
    std::erase_if(chosen, [&](const HandDrawnChoice& choice) { return choice.size == size; });
    chosen.push_back({size, native_picture});
    state_.hand_drawn.set(chosen);
    state_.status_text.set(texts::hand_drawn_chosen(size, QFileInfo(picture).fileName()));
    veskaro::EncodeOptions options{
        .pad_to_square = state_.pad_to_square.get(), .svg_helper = svg_helper_, .threads = 1};
    try {
        std::thread([ui = ui_, app = this, choice = chosen.back(), options]() mutable {
            read_hand_drawn(std::move(ui), app, std::move(choice), std::move(options));
        }).detach();
    } catch (const std::system_error&) {
        // Without a thread the tile keeps its outline; the job reads the picture as always.
    }
}

void ICOGeneratorApp::remove_hand_drawn(veskaro::IconSize size) {
    std::vector<HandDrawnChoice> chosen = state_.hand_drawn.get();
    if (std::erase_if(chosen, [&](const HandDrawnChoice& choice) { return choice.size == size; }) ==
        0) {
        return;
    }
    state_.hand_drawn.set(chosen);
    state_.status_text.set(texts::hand_drawn_removed(size));
}

void ICOGeneratorApp::drop_on_size(veskaro::IconSize size, const QStringList& paths) {
    if (paths.size() == 1 && state_.set_pictures.get().isEmpty() && !any_folder(paths)) {
        set_hand_drawn(size, paths.front());
    } else {
        open_paths(paths);
    }
}

std::optional<fs::path> ICOGeneratorApp::output_folder() const {
    if (!chosen_folder_.isEmpty()) return to_path(chosen_folder_);
    if (start_folder_takes_icons_) return fs::path();
    const QString picture = state_.set_pictures.get().isEmpty() ? state_.png_path.get()
                                                                : state_.set_pictures.get().front();
    if (picture.isEmpty()) return std::nullopt;
    return to_path(picture).parent_path();
}

void ICOGeneratorApp::show_output_path() {
    const QString name = state_.set_pictures.get().isEmpty()
                             ? QString::fromStdString(
                                   veskaro::icon_file_name(state_.output_name.get().toStdString()))
                             : texts::name_by_picture + texts::output_suffix;
    const std::optional<fs::path> folder = output_folder();
    if (!folder) {
        state_.output_path_shown.set(texts::picture_folder + QDir::separator() + name);
        return;
    }
    state_.output_path_shown.set(from_path(absolute_path(
        state_.set_pictures.get().isEmpty() ? single_output(*folder) : *folder / to_path(name))));
}

fs::path ICOGeneratorApp::single_output(const fs::path& folder) const {
    // A name that is a whole path of its own stays one.
    return folder /
           veskaro::path_from_utf8(veskaro::icon_file_name(state_.output_name.get().toStdString()));
}

void ICOGeneratorApp::start_generation() {
    if (!state_.set_pictures.get().isEmpty()) {
        start_set();
        return;
    }
    if (state_.png_path.get().isEmpty()) {
        desktop_->show_error(root_, texts::error_title, texts::no_picture_chosen);
        return;
    }
    const std::span<const veskaro::IconSize> sizes = chosen_sizes(state_);
    veskaro::IconJob job{.source = to_path(state_.png_path.get()),
                         .output = single_output(output_folder().value_or(fs::path())),
                         .sizes = {sizes.begin(), sizes.end()}};
    job.options.pad_to_square = state_.pad_to_square.get();
    job.options.layout = chosen_layout();
    job.options.resample_all = state_.picture_is_icon.get() && state_.resample_all.get();
    job.options.svg_helper = svg_helper_;
    for (const HandDrawnChoice& choice : state_.hand_drawn.get()) {
        if (std::find(job.sizes.begin(), job.sizes.end(), choice.size) != job.sizes.end()) {
            job.hand_drawn.push_back({choice.size, to_path(choice.picture)});
        }
    }
    // Each replacement is asked about here, with No as the default answer, and the job checks
    // once more before it writes: the old icon, only when the user says so; a file that is not
    // an icon.
    const auto allowed = [&](QString (*question)(const QString&)) {
        return desktop_->ask_risky_yes_no(root_, texts::replace_title,
                                          question(from_path(absolute_path(job.output))));
    };
    if (replaces_source_icon(job)) {
        if (!allowed(texts::replace_old_icon_question)) return;
        job.may_replace_source_icon = true;
    }
    if (replaces_non_icon(job)) {
        if (!allowed(texts::replace_non_icon_question)) return;
        job.may_replace_non_icon = true;
    }

    clear_icon();
    view_.show_job_running();
    state_.status_text.set(texts::stage_starting);
    start_worker([ui = ui_, app = this, run_job = run_job_, job = std::move(job)]() mutable {
        generate_ico(std::move(ui), app, std::move(run_job), std::move(job));
    });
}

void ICOGeneratorApp::start_set() {
    const fs::path folder = output_folder().value_or(fs::path());
    veskaro::IconSetJob job;
    job.output_folder = folder;
    const std::span<const veskaro::IconSize> sizes = chosen_sizes(state_);
    job.sizes.assign(sizes.begin(), sizes.end());
    job.options.pad_to_square = state_.pad_to_square.get();
    job.options.layout = chosen_layout();
    job.options.svg_helper = svg_helper_;
    QStringList not_icons;
    for (const QString& picture : state_.set_pictures.get()) {
        job.pictures.push_back(to_path(picture));
        const fs::path output = veskaro::icon_output_for(job.pictures.back(), folder);
        if (replaces_non_icon({.source = job.pictures.back(), .output = output})) {
            not_icons << from_path(absolute_path(output));
        }
    }
    // One question for all of them; their pictures fail, and the others are made, on a No.
    if (!not_icons.isEmpty()) {
        job.may_replace_non_icon = desktop_->ask_risky_yes_no(
            root_, texts::replace_title, texts::replace_non_icons_question(not_icons));
    }

    running_set_ = state_.set_pictures.get();
    set_started_ = set_ended_ = 0;
    clear_icon();
    view_.show_set_running(job.pictures.size());
    state_.status_text.set(texts::stage_starting);
    start_worker([ui = ui_, app = this, run_set = run_set_, job = std::move(job),
                  stop = closing_.get_token()]() mutable {
        generate_icon_set(std::move(ui), app, std::move(run_set), std::move(job), stop);
    });
}

veskaro::IconLayout ICOGeneratorApp::chosen_layout() const {
    return state_.classic_layout.get() ? veskaro::IconLayout::classic : veskaro::IconLayout::png;
}

void ICOGeneratorApp::clear_icon() {
    view_.clear_icon();
    state_.kept_sizes.set({});
}

void ICOGeneratorApp::start_worker(std::function<void()> body) {
    try {
        std::thread(std::move(body)).detach();
    } catch (const std::system_error& error) {
        generation_failed(texts::worker_not_started.arg(QString::fromLocal8Bit(error.what())));
    }
}

namespace {

// Posts a job's failure report through `ui` for the exception being handled. Memory that ran out
// is reported with a sentence of the window's own, which needs nothing allocated. Should even
// that post fail, the exception leaves the worker and the program ends through its terminate
// handler, with the message on standard error and the icon files untouched.
void post_failure(UiThreadPoster& ui, std::function<void(const QString&)> report) {
    const auto post_out_of_memory = [&] { ui.post([report] { report(texts::out_of_memory); }); };
    try {
        throw;
    } catch (const std::bad_alloc&) {
        post_out_of_memory();
    } catch (const std::exception& error) {
        try {
            ui.post([report, message = std::string(error.what())] {
                report(QString::fromStdString(message));
            });
        } catch (const std::bad_alloc&) {
            post_out_of_memory();
        }
    } catch (...) {
        ui.post([report] { report(texts::unknown_failure); });
    }
}

}  // namespace

void ICOGeneratorApp::generate_ico(std::shared_ptr<UiThreadPoster> ui, ICOGeneratorApp* app,
                                   IconJobFunction run_job, veskaro::IconJob job) {
    // Each post builds its texts on the UI thread from the plain values it carries.
    const auto post_status = [&](std::function<QString()> text) {
        ui->post([app, text = std::move(text)] { app->state_.status_text.set(text()); });
    };
    try {
        const int num_sizes = static_cast<int>(job.sizes.size());
        post_status([] { return texts::stage_decoding; });
        veskaro::IconReport written = run_job(
            job,
            {.decoded =
                 [&] { post_status([num_sizes] { return texts::stage_resizing(num_sizes); }); },
             .writing = [&] { post_status([] { return texts::stage_writing; }); }});
        // The streams just written go with the report, so the preview shows the file's own
        // pictures; they become pixmaps on the UI thread.
        GenerationReport report{veskaro::path_to_utf8(job.output),
                                written.bytes_written,
                                job.sizes,
                                std::move(written.icon_data_pieces),
                                veskaro::path_to_utf8(job.source),
                                std::move(written.notes),
                                std::move(written.kept_sizes)};
        ui->post([app, report = std::move(report)] { app->generation_complete(report); });
    } catch (...) {
        post_failure(*ui, [app](const QString& message) { app->generation_failed(message); });
    }
}

void ICOGeneratorApp::read_chosen_picture(std::shared_ptr<UiThreadPoster> ui, ICOGeneratorApp* app,
                                          std::uint64_t serial, fs::path path, int side,
                                          veskaro::SvgHelper svg_helper) {
    try {
        // Read as the picture's reader asks, as a job reads it: a large picture is never held
        // whole.
        veskaro::PictureInput picture(path);
        veskaro::EncodeOptions options{.svg_helper = std::move(svg_helper), .threads = 1};
        veskaro::PictureFacts facts = veskaro::read_picture_facts(picture, path, options);
        ui->post([app, serial, facts] { app->picture_read(serial, facts); });
        // Drawn as a job draws it, so every format the job reads shows the same way: padded to a
        // square, so the picture keeps its proportions in the box.
        options.pad_to_square = true;
        const auto square = static_cast<std::uint32_t>(side);
        veskaro::IconImages drawn = veskaro::make_icon_images(
            picture, path, std::vector{veskaro::IconSize{square, square}}, {}, options);
        ui->post([app, serial, stream = std::move(drawn.png_streams.front())] {
            app->picture_drawn(serial, stream);
        });
    } catch (...) {
        post_failure(
            *ui, [app, serial](const QString& reason) { app->picture_unreadable(serial, reason); });
    }
}

void ICOGeneratorApp::picture_read(std::uint64_t serial, const veskaro::PictureFacts& facts) {
    if (serial != picture_serial_) return;
    widgets().source_picture->show_facts(
        texts::picture_facts(facts.width, facts.height, QString::fromStdString(facts.format)));
}

void ICOGeneratorApp::picture_drawn(std::uint64_t serial, const veskaro::Bytes& stream) {
    if (serial != picture_serial_) return;
    widgets().source_picture->show_picture(decode_stream(stream));
}

void ICOGeneratorApp::picture_unreadable(std::uint64_t serial, const QString& reason) {
    if (serial != picture_serial_) return;
    widgets().source_picture->show_unreadable(reason);
    // Said in the status bar too, unless something has been said there since the choice.
    const QString chosen = texts::selected_prefix + QFileInfo(state_.png_path.get()).fileName();
    if (state_.status_text.get() == chosen) state_.status_text.set(reason);
}

void ICOGeneratorApp::read_hand_drawn(std::shared_ptr<UiThreadPoster> ui, ICOGeneratorApp* app,
                                      HandDrawnChoice choice, veskaro::EncodeOptions options) {
    try {
        const fs::path path = to_path(choice.picture);
        veskaro::PictureInput picture(path);
        veskaro::HandDrawnImage drawn =
            veskaro::encode_hand_drawn(picture, path, choice.size, options);
        ui->post([app, choice, stream = std::move(drawn.png_stream)] {
            app->hand_drawn_read(choice, stream);
        });
    } catch (...) {
        post_failure(*ui, [app, choice](const QString& reason) {
            app->hand_drawn_unreadable(choice, reason);
        });
    }
}

void ICOGeneratorApp::hand_drawn_read(const HandDrawnChoice& choice, const Bytes& stream) {
    view_.show_hand_drawn_picture(choice, decode_stream(stream));
}

void ICOGeneratorApp::hand_drawn_unreadable(const HandDrawnChoice& choice, const QString& reason) {
    const std::vector<HandDrawnChoice>& chosen = state_.hand_drawn.get();
    if (std::find(chosen.begin(), chosen.end(), choice) == chosen.end()) return;
    if (state_.status_text.get() ==
        texts::hand_drawn_chosen(choice.size, QFileInfo(choice.picture).fileName())) {
        state_.status_text.set(reason);
    }
}

void ICOGeneratorApp::generate_icon_set(std::shared_ptr<UiThreadPoster> ui, ICOGeneratorApp* app,
                                        IconSetFunction run_set, veskaro::IconSetJob job,
                                        std::stop_token stop) {
    const std::size_t total = job.pictures.size();
    // The events come from the set's workers, several at once; each only posts, and a post that
    // finds no memory is a progress step the window does without.
    const veskaro::IconSetEvents events{
        .started =
            [&](std::size_t picture) {
                try {
                    ui->post([app, name = veskaro::path_to_utf8(job.pictures[picture].filename()),
                              total] { app->set_picture_started(name, total); });
                } catch (const std::bad_alloc&) {
                }
            },
        .finished =
            [&](std::size_t, const veskaro::IconSetOutcome& outcome) {
                try {
                    std::vector<veskaro::Bytes> pieces;
                    if (outcome.state == veskaro::IconSetOutcome::State::made) {
                        pieces = outcome.report.icon_data_pieces;
                    }
                    ui->post([app, sizes = job.sizes, pieces = std::move(pieces)] {
                        app->set_picture_ended(sizes, pieces);
                    });
                } catch (const std::bad_alloc&) {
                }
            }};
    try {
        const std::vector<veskaro::IconSetOutcome> outcomes = run_set(job, events, stop);
        SetReport report;
        report.output_folder = job.output_folder;
        report.sizes = job.sizes;
        for (const veskaro::IconSetOutcome& outcome : outcomes) {
            if (outcome.state == veskaro::IconSetOutcome::State::made) {
                ++report.made;
                if (!outcome.report.notes.empty()) {
                    report.notes.push_back(
                        {veskaro::path_to_utf8(outcome.picture.filename()), outcome.report.notes});
                }
            }
            if (outcome.state == veskaro::IconSetOutcome::State::failed) {
                report.failures.push_back({veskaro::path_to_utf8(outcome.picture.filename()),
                                           outcome.failure ? outcome.failure->what() : ""});
            }
        }
        ui->post([app, report = std::move(report)] { app->set_complete(report); });
    } catch (...) {
        post_failure(*ui, [app](const QString& message) { app->generation_failed(message); });
    }
}

void ICOGeneratorApp::generation_complete(const GenerationReport& report) {
    view_.show_idle();
    const int num_sizes = static_cast<int>(report.sizes.size());
    QStringList notes;
    for (const veskaro::IconNote& note : report.notes) notes << texts::note_text(note);
    if (!notes.isEmpty()) view_.show_next_status_whole();
    state_.status_text.set(texts::success_status(report.file_size, num_sizes, notes));
    // The strip sits under the path display: it shows the icon only while the picture named
    // there is the one the icon was made from, not one chosen while the job ran.
    if (state_.set_pictures.get().isEmpty() &&
        state_.png_path.get().toStdString() == report.source_path) {
        view_.show_icon(report.sizes, report.icon_data_pieces);
        state_.kept_sizes.set(report.kept_sizes);
    }

    const QString output_path = QString::fromStdString(report.output_path);
    desktop_->show_information(
        root_, texts::success_title,
        texts::success_message(output_path, report.file_size,
                               QString::fromStdString(veskaro::sizes_text(report.sizes, "、"))));
    offer_to_open(
        from_path(absolute_path(veskaro::path_from_utf8(report.output_path)).parent_path()));
}

void ICOGeneratorApp::offer_to_open(const QString& folder) {
    if (!desktop_->ask_yes_no(root_, texts::open_folder_title, texts::open_folder_question)) {
        return;
    }
    if (!desktop_->open_folder(folder)) {
        desktop_->show_warning(root_, texts::open_folder_title,
                               texts::open_folder_failed.arg(folder));
    }
}

void ICOGeneratorApp::generation_failed(const QString& error_msg) {
    view_.show_idle();
    state_.status_text.set(texts::failed_status);
    desktop_->show_error(root_, texts::failed_title, texts::failure_message(error_msg));
}

void ICOGeneratorApp::set_picture_started(const std::string& picture_name, std::size_t total) {
    state_.status_text.set(
        texts::set_progress(++set_started_, total, QString::fromStdString(picture_name)));
}

void ICOGeneratorApp::set_picture_ended(const std::vector<veskaro::IconSize>& sizes,
                                        const std::vector<veskaro::Bytes>& icon_data_pieces) {
    view_.show_set_progress(++set_ended_);
    // The last icon made, while the pictures shown above the strip are still the set's.
    if (!icon_data_pieces.empty() && state_.set_pictures.get() == running_set_) {
        view_.show_icon(sizes, icon_data_pieces);
    }
}

void ICOGeneratorApp::set_complete(const SetReport& report) {
    view_.show_idle();
    state_.status_text.set(texts::set_status(report.made, report.failures.size()));
    std::vector<texts::SetFailure> failures;
    for (const SetReport::Failure& failure : report.failures) {
        failures.push_back(
            {QString::fromStdString(failure.picture_name), QString::fromStdString(failure.reason)});
    }
    std::vector<texts::SetNote> notes;
    for (const SetReport::Notes& picture : report.notes) {
        for (const veskaro::IconNote& note : picture.notes) {
            notes.push_back({QString::fromStdString(picture.picture_name), texts::note_text(note)});
        }
    }
    const QString folder = from_path(absolute_path(report.output_folder));
    const QString summary =
        texts::set_summary(report.made, failures, folder,
                           QString::fromStdString(veskaro::sizes_text(report.sizes, "、")), notes);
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

void ICOGeneratorApp::show_help() {
    desktop_->show_information(root_, texts::help_entry, texts::help_text);
}

void ICOGeneratorApp::show_about() {
    desktop_->show_information(root_, texts::about_entry, texts::about_text);
}
