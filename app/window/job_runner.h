// The window's work on worker threads: a job for one picture, a set of pictures, and the reads
// that show a chosen picture before any job. What each tells comes back as plain values, on the
// UI thread, as Qt's Mandelbrot example has its render thread hand its widget one finished image.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "app/window/window_state.h"
#include "icon/icon_job.h"
#include "icon/icon_set.h"
#include "icon/icon_types.h"
#include "icon/image_preparation.h"
#include "icon/svg_helper.h"

class UiThreadPoster;

// The job a window runs for one picture: veskaro::run_icon_job, or a stand-in that tests hold
// open or fail. It runs on the job's worker thread and reports as run_icon_job does: stages
// through the callbacks, failures as exceptions whose message is the user's sentence.
using IconJobFunction =
    std::function<veskaro::IconReport(const veskaro::IconJob&, const veskaro::IconJobStages&)>;
// The same for several pictures: veskaro::run_icon_set, or a stand-in.
using IconSetFunction = std::function<std::vector<veskaro::IconSetOutcome>(
    const veskaro::IconSetJob&, const veskaro::IconSetEvents&, std::stop_token)>;

// A stage a job has reached, in the order they come.
struct JobStage {
    enum class Step { decoding, resizing, writing };
    Step step = Step::decoding;
    int sizes = 0;  // how many sizes the job makes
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

// What the runner hands the window, each on the UI thread, in the order its worker told it.
class JobEvents {
  public:
    virtual ~JobEvents() = default;
    virtual void job_stage(const JobStage& stage) = 0;
    virtual void job_done(const GenerationReport& report) = 0;
    // A job, or a set as a whole, failed, or its worker could not start: `message` is the
    // core's sentence or the window's own.
    virtual void job_failed(const QString& message) = 0;
    // A picture of a set has started; `total` the set's pictures.
    virtual void set_picture_started(const std::string& picture_name, std::size_t total) = 0;
    // A picture of a set has ended: the icon made of it, or none (`icon` empty) when it failed.
    virtual void set_picture_ended(const ShownIcon& icon) = 0;
    virtual void set_done(const SetReport& report) = 0;
    // The chosen picture read for the box beside the tiles (`serial` from read_picture): its
    // header, then its drawing; or why it cannot be read.
    virtual void picture_read(std::uint64_t serial, const veskaro::PictureFacts& facts) = 0;
    virtual void picture_drawn(std::uint64_t serial, const veskaro::Bytes& stream) = 0;
    virtual void picture_unreadable(std::uint64_t serial, const QString& reason) = 0;
    // A picture drawn for a size, drawn as the job will draw it; or why it cannot be read.
    virtual void hand_drawn_read(const HandDrawnChoice& choice, const veskaro::Bytes& stream) = 0;
    virtual void hand_drawn_unreadable(const HandDrawnChoice& choice, const QString& reason) = 0;
};

// Runs `run_job`, `run_set` and the reads on detached worker threads that touch no widget, no
// state and no Qt object: they post plain standard values through a UiThreadPoster, which drops
// them once the runner is gone, and the UI thread makes its texts and hands them to `events`.
class JobRunner {
  public:
    JobRunner(JobEvents& events, IconJobFunction run_job, IconSetFunction run_set,
              veskaro::SvgHelper svg_helper);
    // Drops what running workers still post; a set starts no further picture.
    ~JobRunner();
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // A job's or a set's worker that cannot start is job_failed at once.
    void run_job(veskaro::IconJob job);
    void run_set(veskaro::IconSetJob set);
    // Reads `path`'s header, then draws it on a square of `side` pixels, as a job reads it.
    // False when no worker could start: nothing will be told.
    bool read_picture(std::uint64_t serial, std::filesystem::path path, int side);
    // Draws `choice` for its size as the job will, with `options`.
    void read_hand_drawn(HandDrawnChoice choice, veskaro::EncodeOptions options);
    // Runs `task` on the UI thread once the current event is handled, unless the runner is gone.
    void after_this_event(std::function<void()> task);

  private:
    // Starts `body` on a detached worker thread; false when none could start.
    bool start_worker(std::function<void()> body);

    JobEvents& events_;
    IconJobFunction run_job_;
    IconSetFunction run_set_;
    veskaro::SvgHelper svg_helper_;
    std::stop_source closing_;  // asked to stop when the runner goes
    std::shared_ptr<UiThreadPoster> ui_;
};
