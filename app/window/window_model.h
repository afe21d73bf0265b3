// The window's model: what the user has chosen and every rule of choosing, apart from any widget
// (QtCore only), as Qt's model/view keeps the data apart from its views; and the job the choices
// make. It is the only writer of the WindowState that the view shows.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "app/window/job_runner.h"
#include "app/window/window_state.h"
#include "icon/icon_job.h"
#include "icon/icon_set.h"
#include "icon/svg_helper.h"

class QSettings;

// Where the choices kept between runs are kept: the set of sizes, the output folder and the
// layout.
class WindowSettings {
  public:
    virtual ~WindowSettings() = default;
    // An invalid value for a key never set.
    virtual QVariant value(const QString& key) const = 0;
    virtual void set_value(const QString& key, const QVariant& value) = 0;
};

// The program's: the user's settings of this program where the system keeps them, or any
// QSettings given.
class StoredSettings final : public WindowSettings {
  public:
    explicit StoredSettings(std::unique_ptr<QSettings> settings);
    ~StoredSettings() override;
    QVariant value(const QString& key) const override;
    void set_value(const QString& key, const QVariant& value) override;

  private:
    std::unique_ptr<QSettings> settings_;
};

// A question the user answers before a job replaces a file.
enum class ReplaceQuestion {
    old_icon,  // the output is the chosen picture, an icon file, remade in its place
    non_icon,  // the output exists and is not an icon file
};

// The window's choices and their rules. Commands come from the view and, through dialogs, from
// the application object; the runner's events come through the application object. UI thread
// only.
class WindowModel {
  public:
    // `start_folder_takes_icons`: whether the folder the program started in takes the icons
    // unless a folder is chosen (start_folder_takes_icons()); `svg_helper` draws SVG pictures.
    WindowModel(std::unique_ptr<WindowSettings> settings, bool start_folder_takes_icons,
                veskaro::SvgHelper svg_helper);
    WindowModel(const WindowModel&) = delete;
    WindowModel& operator=(const WindowModel&) = delete;

    const WindowState& state() const { return state_; }

    // What is told beyond the state, to the one listener of each. The chosen picture is to be
    // read for the box beside the tiles (`serial` tells its reports from those of a picture
    // chosen before), or, with an empty path, no picture is shown there (a set).
    void on_picture_chosen(
        std::function<void(std::uint64_t serial, const std::filesystem::path&)> listener);
    // A picture drawn for a size is chosen, to be drawn with `options` as the job will draw it.
    void on_hand_drawn_chosen(
        std::function<void(const HandDrawnChoice&, const veskaro::EncodeOptions&)> listener);
    // Paths given to open_paths hold no picture: the error box, once the current event is
    // handled.
    void on_no_pictures_found(std::function<void()> listener);

    // Files and folders dropped on the window, chosen in the file dialog or named on the command
    // line: one file is chosen as the picture, by its absolute path; several, or a folder (its
    // pictures), are chosen as a set.
    void open_paths(const QStringList& paths);
    // Makes `path` the picture: the path display, the status text and the proposed name.
    // Pictures drawn for sizes go when another picture replaces the one they were chosen for.
    void choose_path(const QString& path);
    // Makes `pictures` a set: each becomes an icon of its own name in the output folder.
    void choose_set(const QStringList& pictures);
    void set_output_name(const QString& name);
    // The set of sizes named `set_name` (veskaro::size_sets()), kept for later runs too.
    void choose_size_set(const std::string& set_name);
    void set_pad_to_square(bool pad);
    void set_classic_layout(bool classic);  // kept for later runs too
    void set_resample_all(bool all);
    // The folder the folder dialog opens at: the output folder, absolute; empty while it is the
    // chosen picture's and none is chosen.
    QString output_folder_shown() const;
    // A folder chosen in the folder dialog takes the icons from now on, also in later runs.
    void choose_output_folder(const QString& folder);

    // Whether pictures drawn for sizes may be chosen: not for a set, whose pictures are each
    // made alone.
    bool takes_hand_drawn() const;
    // A picture drawn for `size`, chosen with the file dialog or dropped onto its tile; the next
    // job uses it for that size while the size is chosen.
    void set_hand_drawn(veskaro::IconSize size, const QString& picture);
    void remove_hand_drawn(veskaro::IconSize size);
    // Paths dropped onto the tile of `size`: one picture is drawn for that size, anything else is
    // opened as a drop anywhere else.
    void drop_on_size(veskaro::IconSize size, const QStringList& paths);

    // What the generate button makes of the choices: nothing while no picture is chosen, else
    // the job for the picture or the set, on copies of the choices.
    struct NoPicture {};
    using Work = std::variant<NoPicture, veskaro::IconJob, veskaro::IconSetJob>;
    Work work() const;
    // The question to ask before `job` runs, from the core's refusal of it; none when the job may
    // run as it is, or is refused for a reason no answer changes (the job then reports it).
    static std::optional<ReplaceQuestion> question_before(const veskaro::IconJob& job);
    // The user's Yes to `question`.
    static void allow(veskaro::IconJob& job, ReplaceQuestion question);
    // The icons of `set` that would replace a file that is not an icon, which the user is asked
    // about together, as the window shows paths.
    static QStringList outputs_not_icons(const veskaro::IconSetJob& set);
    // The output of `job` as the window shows paths.
    static QString output_shown(const veskaro::IconJob& job);

    // A job, or a set of the pictures chosen, starts: the status says so, and the preview is
    // emptied.
    void job_started();
    void set_started();
    // The runner's events. A picture's icon is shown only while that picture is still the one
    // chosen; a set's last icon only while the set is still chosen.
    void job_stage(const JobStage& stage);
    void job_done(const GenerationReport& report);
    void job_failed();
    void set_picture_started(const std::string& picture_name, std::size_t total);
    // How many pictures of the set have ended.
    std::size_t set_picture_ended(const ShownIcon& icon);
    void set_done(const SetReport& report);
    // Whether `serial` is the picture chosen last, whose reports are shown.
    bool is_current_picture(std::uint64_t serial) const { return serial == picture_serial_; }
    // Why the chosen picture or a picture drawn for a size cannot be read: said in the status
    // bar, unless something has been said there since the choice.
    void picture_unreadable(std::uint64_t serial, const QString& reason);
    void hand_drawn_unreadable(const HandDrawnChoice& choice, const QString& reason);

  private:
    // The folder the icons go to: a chosen one; the start folder (an empty path: names stay
    // relative to it, as they always were); or the chosen picture's folder, none while no
    // picture is chosen.
    std::optional<std::filesystem::path> output_folder() const;
    void show_output_path();
    veskaro::EncodeOptions options() const;
    void clear_icon();

    WindowState state_;
    std::unique_ptr<WindowSettings> settings_;
    bool start_folder_takes_icons_;
    veskaro::SvgHelper svg_helper_;
    QString chosen_folder_;  // the folder dialog's, as the system writes paths; empty while none
    // The pictures of the running set, and how many of them have started and ended.
    QStringList running_set_;
    std::size_t set_started_ = 0, set_ended_ = 0;
    std::uint64_t picture_serial_ = 0;
    std::function<void(std::uint64_t, const std::filesystem::path&)> picture_chosen_;
    std::function<void(const HandDrawnChoice&, const veskaro::EncodeOptions&)> hand_drawn_chosen_;
    std::function<void()> no_pictures_found_;
};
