/*
 * Turns the user's choices into observable state, and that state into a job for one picture or a
 * set. Choosing, typing and dropping end in WindowState values that the view observes; work()
 * later reads the same values and copies them into the job. A filled set_pictures takes precedence
 * over png_path wherever the two are told apart. Each new choice raises a serial, so that late
 * reports from worker threads can be matched with it. The output path is not derived
 * automatically: whatever changes the folder, the name or the pictures must call
 * show_output_path() afterwards.
 */
#include "app/window/window_model.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <algorithm>
#include <span>
#include <utility>

#include "app/picture_paths.h"
#include "app/qt_paths.h"
#include "app/texts.h"
#include "app/window/output_folder.h"
#include "icon/naming.h"
#include "icon/request.h"
#include "icon/size_sets.h"

namespace {
namespace fs = std::filesystem;

// What the window keeps between runs.
const QString size_set_key = QStringLiteral("sizes");
const QString output_folder_key = QStringLiteral("output_folder");
const QString classic_layout_key = QStringLiteral("classic_layout");

// As the system writes paths: C:\图片\logo.png on Windows, where Qt gives C:/图片/logo.png.
QString native(const QString& path) { return QDir::toNativeSeparators(path); }

}  // namespace

StoredSettings::StoredSettings(std::unique_ptr<QSettings> settings)
    : settings_(std::move(settings)) {}
// Defined here, where QSettings is a complete type: the header only declares it, and unique_ptr
// cannot delete an incomplete type.
StoredSettings::~StoredSettings() = default;

QVariant StoredSettings::value(const QString& key) const { return settings_->value(key); }

void StoredSettings::set_value(const QString& key, const QVariant& value) {
    settings_->setValue(key, value);
}

// Each stored value is checked or has a harmless default, as the settings may be from an earlier
// run or empty.
WindowModel::WindowModel(std::unique_ptr<WindowSettings> settings, bool start_folder_takes_icons,
                         veskaro::SvgHelper svg_helper)
    : settings_(std::move(settings)),
      start_folder_takes_icons_(start_folder_takes_icons),
      svg_helper_(std::move(svg_helper)) {
    // Choices of earlier runs that still hold.
    const std::string size_set = settings_->value(size_set_key).toString().toStdString();
    // A name that no longer stands for a set of sizes is passed over, which leaves the state's
    // initial set in force.
    if (veskaro::size_set_named(size_set)) state_.size_set.set(size_set);
    const QString folder = settings_->value(output_folder_key).toString();
    // A folder that is gone is ignored for this run, but its key stays in the settings: it counts
    // again in a later run once the folder is back, unless another was chosen meanwhile.
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) chosen_folder_ = folder;
    // A key never set gives an invalid QVariant, whose toBool() is false: without a stored choice,
    // options() asks for the png layout.
    state_.classic_layout.set(settings_->value(classic_layout_key).toBool());
    // Comes last because the path depends on chosen_folder_, which is a plain member that no
    // observer follows.
    show_output_path();
}

// A second call replaces the listener. Nothing is told of a picture already chosen, so the
// listener has to be set before the first choice.
void WindowModel::on_picture_chosen(
    std::function<void(std::uint64_t, const std::filesystem::path&)> listener) {
    picture_chosen_ = std::move(listener);
}

void WindowModel::on_hand_drawn_chosen(
    std::function<void(const HandDrawnChoice&, const veskaro::EncodeOptions&)> listener) {
    hand_drawn_chosen_ = std::move(listener);
}

void WindowModel::on_no_pictures_found(std::function<void()> listener) {
    no_pictures_found_ = std::move(listener);
}

void WindowModel::open_paths(const QStringList& paths) {
    const QStringList pictures = pictures_in(paths);
    // The number of pictures alone does not decide: a folder holding a single picture still
    // becomes a set of one, whose icon is named after the picture and not by the name field.
    if (pictures.size() == 1 && !any_folder(paths)) {
        choose_path(pictures.front());
    } else if (!pictures.isEmpty()) {
        choose_set(pictures);
    } else if (no_pictures_found_) {
        no_pictures_found_();
    }
}

void WindowModel::choose_path(const QString& path) {
    const QString base_name = QFileInfo(path).fileName();
    const QString native_path = native(path);
    // Pictures drawn for sizes belong to the picture they were chosen for (or to the next one
    // chosen, when they came first).
    const bool other_picture =
        !state_.set_pictures.get().isEmpty() ||
        (!state_.png_path.get().isEmpty() && state_.png_path.get() != native_path);
    // Has to be settled before png_path is overwritten below. Both paths compared are in native
    // form, so choosing the same picture again keeps its drawn sizes.
    if (other_picture) state_.hand_drawn.set({});
    // Emptied even for a single picture, because work() and output_folder() look at the set first
    // and would go on using the old one.
    state_.set_pictures.set({});
    state_.png_path.set(native_path);
    state_.picture_is_icon.set(veskaro::is_icon_file(to_path(path)));
    clear_icon();
    state_.status_text.set(texts::selected_prefix + base_name);
    // Replaces whatever name the user had typed, also when the same picture is chosen again.
    state_.output_name.set(QString::fromStdString(veskaro::file_stem(base_name.toStdString())));
    // Reads set_pictures, png_path and output_name, so it follows all three.
    show_output_path();
    // Raised before the listener is called, so reports still on their way for an earlier choice no
    // longer match, even if that choice was the same path.
    ++picture_serial_;
    if (picture_chosen_) picture_chosen_(picture_serial_, to_path(native_path));
}

// Mirrors choose_path() for several pictures. The typed output name is left alone, since a set
// does not use it.
void WindowModel::choose_set(const QStringList& pictures) {
    QStringList native_pictures;
    for (const QString& picture : pictures) native_pictures << native(picture);
    // Each picture of a set is made alone: pictures drawn for sizes are for one picture.
    state_.hand_drawn.set({});
    state_.png_path.set({});
    state_.set_pictures.set(native_pictures);
    state_.picture_is_icon.set(false);
    clear_icon();
    state_.status_text.set(texts::pictures_selected(native_pictures.size()));
    show_output_path();
    ++picture_serial_;
    // The serial has moved on here too, so a late report about a single picture chosen before
    // cannot be taken for the set's.
    if (picture_chosen_) picture_chosen_(picture_serial_, {});
}

void WindowModel::set_output_name(const QString& name) {
    state_.output_name.set(name);
    show_output_path();
}

void WindowModel::choose_size_set(const std::string& set_name) {
    if (!veskaro::size_set_named(set_name)) return;
    // The tiles of other sizes are empty: the icon they showed, and what it kept, are gone.
    if (set_name != state_.size_set.get()) clear_icon();
    // Set after the old icon is cleared, so observers of the sizes do not find tiles filled for
    // the previous ones.
    state_.size_set.set(set_name);
    settings_->set_value(size_set_key, QString::fromStdString(set_name));
}

void WindowModel::set_pad_to_square(bool pad) { state_.pad_to_square.set(pad); }

void WindowModel::set_classic_layout(bool classic) {
    state_.classic_layout.set(classic);
    settings_->set_value(classic_layout_key, classic);
}

void WindowModel::set_resample_all(bool all) { state_.resample_all.set(all); }

QString WindowModel::output_folder_shown() const {
    const std::optional<fs::path> folder = output_folder();
    return folder ? from_path(absolute_path(*folder)) : QString();
}

// Qt's folder dialog returns an empty string when cancelled; the folder in force then stays.
void WindowModel::choose_output_folder(const QString& folder) {
    if (folder.isEmpty()) return;
    chosen_folder_ = native(folder);
    settings_->set_value(output_folder_key, chosen_folder_);
    show_output_path();
}

bool WindowModel::takes_hand_drawn() const { return state_.set_pictures.get().isEmpty(); }

void WindowModel::set_hand_drawn(veskaro::IconSize size, const QString& picture) {
    if (!takes_hand_drawn()) return;
    // A relative path is resolved now, against the current folder, so a later change of that
    // folder does not alter the choice.
    const QString native_picture = native(QFileInfo(picture).absoluteFilePath());
    std::vector<HandDrawnChoice> chosen = state_.hand_drawn.get();
    // Keeps at most one choice per size: the earlier one for this size goes, and the new one is
    // appended at the end.
    std::erase_if(chosen, [&](const HandDrawnChoice& choice) { return choice.size == size; });
    chosen.push_back({size, native_picture});
    state_.hand_drawn.set(chosen);
    state_.status_text.set(texts::hand_drawn_chosen(size, QFileInfo(picture).fileName()));
    if (hand_drawn_chosen_) {
        // Drawn on one thread: a tile's picture is small, and the window's other work goes on.
        veskaro::EncodeOptions drawn_options = options();
        drawn_options.threads = 1;
        // The entry just appended, taken from the local copy, so it stays valid whatever the
        // observers called above do to the state.
        hand_drawn_chosen_(chosen.back(), drawn_options);
    }
}

void WindowModel::remove_hand_drawn(veskaro::IconSize size) {
    std::vector<HandDrawnChoice> chosen = state_.hand_drawn.get();
    if (std::erase_if(chosen, [&](const HandDrawnChoice& choice) { return choice.size == size; }) ==
        0) {
        return;
    }
    state_.hand_drawn.set(chosen);
    state_.status_text.set(texts::hand_drawn_removed(size));
}

// While a set is chosen, a single picture dropped on a tile goes to open_paths() and so replaces
// the set.
void WindowModel::drop_on_size(veskaro::IconSize size, const QStringList& paths) {
    if (paths.size() == 1 && takes_hand_drawn() && !any_folder(paths)) {
        set_hand_drawn(size, paths.front());
    } else {
        open_paths(paths);
    }
}

std::optional<fs::path> WindowModel::output_folder() const {
    if (!chosen_folder_.isEmpty()) return to_path(chosen_folder_);
    // An empty path is a real answer, the current folder, and differs from nullopt, which means
    // that no folder is known yet.
    if (start_folder_takes_icons_) return fs::path();
    const QString picture = state_.set_pictures.get().isEmpty() ? state_.png_path.get()
                                                                : state_.set_pictures.get().front();
    if (picture.isEmpty()) return std::nullopt;
    // One folder serves a whole set: if its first picture is /a/x.png and another is /b/y.png,
    // both icons go to /a.
    return to_path(picture).parent_path();
}

void WindowModel::show_output_path() {
    const bool several = !state_.set_pictures.get().isEmpty();
    // A set has no single file name, so a placeholder text stands where each picture's own name
    // will go.
    const QString name = several ? texts::name_by_picture + texts::output_suffix
                                 : QString::fromStdString(veskaro::icon_file_name(
                                       state_.output_name.get().toStdString()));
    const std::optional<fs::path> folder = output_folder();
    if (!folder) {
        state_.output_path_shown.set(texts::picture_folder + QDir::separator() + name);
        return;
    }
    // A single picture's path comes from icon_output_typed(), as in work(), so the path shown is
    // the one the job writes to. With an empty folder, absolute_path() completes it from the
    // current folder.
    state_.output_path_shown.set(from_path(absolute_path(
        several ? *folder / to_path(name)
                : veskaro::icon_output_typed(*folder, state_.output_name.get().toStdString()))));
}

// Shared by both kinds of job and by the drawing of a tile. Resampling is left out, as it concerns
// a single icon file; work() adds it.
veskaro::EncodeOptions WindowModel::options() const {
    return {.pad_to_square = state_.pad_to_square.get(),
            .svg_helper = svg_helper_,
            .layout = state_.classic_layout.get() ? veskaro::IconLayout::classic
                                                  : veskaro::IconLayout::png};
}

WindowModel::Work WindowModel::work() const {
    const std::span<const veskaro::IconSize> sizes = chosen_sizes(state_);
    // The fallback does not reach a job: output_folder() gives none only while no picture is
    // chosen, and then NoPicture is returned below.
    const fs::path folder = output_folder().value_or(fs::path());
    if (!state_.set_pictures.get().isEmpty()) {
        veskaro::IconSetJob set{.pictures = {},
                                .output_folder = folder,
                                .sizes = {sizes.begin(), sizes.end()},
                                .options = options()};
        for (const QString& picture : state_.set_pictures.get()) {
            set.pictures.push_back(to_path(picture));
        }
        return set;
    }
    if (state_.png_path.get().isEmpty()) return NoPicture{};
    veskaro::IconJob job{
        .source = to_path(state_.png_path.get()),
        .output = veskaro::icon_output_typed(folder, state_.output_name.get().toStdString()),
        .sizes = {sizes.begin(), sizes.end()},
        .options = options()};
    // The resample choice survives a change of picture, so it may still be on from an earlier icon
    // file; it counts only while the present picture is one.
    job.options.resample_all = state_.picture_is_icon.get() && state_.resample_all.get();
    // Pictures drawn for sizes are kept when the set of sizes changes, for when it changes back;
    // the job takes those whose sizes it makes.
    for (const HandDrawnChoice& choice : state_.hand_drawn.get()) {
        if (std::find(job.sizes.begin(), job.sizes.end(), choice.size) != job.sizes.end()) {
            job.hand_drawn.push_back({choice.size, to_path(choice.picture)});
        }
    }
    return job;
}

std::optional<ReplaceQuestion> WindowModel::question_before(const veskaro::IconJob& job) {
    const std::optional<veskaro::IconError> refusal = veskaro::check_icon_job(job);
    if (!refusal) return std::nullopt;
    switch (refusal->kind()) {
        case veskaro::IconError::Kind::output_is_the_source_icon:
            return ReplaceQuestion::old_icon;
        case veskaro::IconError::Kind::output_not_an_icon:
            return ReplaceQuestion::non_icon;
        default:
            return std::nullopt;
    }
}

// Lifts only the refusal the user was asked about; the other one stays in force.
void WindowModel::allow(veskaro::IconJob& job, ReplaceQuestion question) {
    switch (question) {
        case ReplaceQuestion::old_icon:
            job.may_replace_source_icon = true;
            break;
        case ReplaceQuestion::non_icon:
            job.may_replace_non_icon = true;
            break;
    }
}

QStringList WindowModel::outputs_not_icons(const veskaro::IconSetJob& set) {
    QStringList outputs;
    for (const fs::path& picture : set.pictures) {
        // A trial job, only checked and never run, with the output the picture would get in the
        // set's folder. A picture that would replace itself as an icon raises the other question
        // and is not listed.
        const veskaro::IconJob job{.source = picture,
                                   .output = veskaro::icon_output_for(picture, set.output_folder),
                                   .sizes = set.sizes};
        if (question_before(job) == ReplaceQuestion::non_icon) outputs << output_shown(job);
    }
    return outputs;
}

QString WindowModel::output_shown(const veskaro::IconJob& job) {
    return from_path(absolute_path(job.output));
}

// Both values describe the same icon, so they are emptied together.
void WindowModel::clear_icon() {
    state_.icon.set({});
    state_.kept_sizes.set({});
}

void WindowModel::job_started() {
    clear_icon();
    state_.status_text.set(texts::stage_starting);
}

void WindowModel::set_started() {
    // A copy, because the user may choose other pictures while the set runs; set_picture_ended()
    // compares the two.
    running_set_ = state_.set_pictures.get();
    set_started_ = set_ended_ = 0;
    job_started();
}

void WindowModel::job_stage(const JobStage& stage) {
    switch (stage.step) {
        case JobStage::Step::decoding:
            state_.status_text.set(texts::stage_decoding);
            break;
        case JobStage::Step::resizing:
            state_.status_text.set(texts::stage_resizing(stage.sizes));
            break;
        case JobStage::Step::writing:
            state_.status_text.set(texts::stage_writing);
            break;
    }
}

// The status reports the result whatever is chosen by now; only the preview depends on the choice.
void WindowModel::job_done(const GenerationReport& report) {
    QStringList notes;
    for (const veskaro::IconNote& note : report.notes) notes << texts::note_text(note);
    state_.status_text.set(
        texts::success_status(report.file_size, static_cast<int>(report.sizes.size()), notes));
    // The strip sits under the path display: it shows the icon only while the picture named
    // there is the one the icon was made from, not one chosen while the job ran.
    if (state_.set_pictures.get().isEmpty() &&
        state_.png_path.get().toStdString() == report.source_path) {
        // The sizes are the report's own, in the same order as the pieces, and not those chosen at
        // this moment.
        state_.icon.set({report.sizes, report.icon_data_pieces});
        state_.kept_sizes.set(report.kept_sizes);
    }
}

void WindowModel::job_failed() { state_.status_text.set(texts::failed_status); }

void WindowModel::set_picture_started(const std::string& picture_name, std::size_t total) {
    // Counted up before use, so the first of three pictures is shown as 1 and not 0.
    state_.status_text.set(
        texts::set_progress(++set_started_, total, QString::fromStdString(picture_name)));
}

std::size_t WindowModel::set_picture_ended(const ShownIcon& icon) {
    // The last icon made, while the pictures shown above the strip are still the set's.
    if (!icon.icon_data_pieces.empty() && state_.set_pictures.get() == running_set_) {
        state_.icon.set(icon);
    }
    // Failed pictures count too, as do those that end after another choice: with three pictures
    // and the second failing, the results are 1, 2 and 3, and the first one's icon stays until the
    // third is made.
    return ++set_ended_;
}

void WindowModel::set_done(const SetReport& report) {
    state_.status_text.set(texts::set_status(report.made, report.failures.size()));
}

void WindowModel::picture_unreadable(std::uint64_t serial, const QString& reason) {
    if (!is_current_picture(serial)) return;
    // Rebuilds the text choose_path() wrote. If the status differs, something newer stands there,
    // such as a job's stage, and the reason is dropped.
    const QString chosen = texts::selected_prefix + QFileInfo(state_.png_path.get()).fileName();
    if (state_.status_text.get() == chosen) state_.status_text.set(reason);
}

void WindowModel::hand_drawn_unreadable(const HandDrawnChoice& choice, const QString& reason) {
    const std::vector<HandDrawnChoice>& chosen = state_.hand_drawn.get();
    // No serial is needed here: a choice removed, or replaced by another picture for its size, is
    // no longer in the list.
    if (std::find(chosen.begin(), chosen.end(), choice) == chosen.end()) return;
    if (state_.status_text.get() ==
        texts::hand_drawn_chosen(choice.size, QFileInfo(choice.picture).fileName())) {
        state_.status_text.set(reason);
    }
}
