#include "app/window/job_runner.h"

#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "app/qt_paths.h"
#include "app/texts.h"
#include "app/ui_thread.h"
#include "icon/naming.h"
#include "icon/picture_input.h"
#include "icon/sources/picture_source.h"

namespace {
namespace fs = std::filesystem;

// Posts a failure through `ui` for the exception being handled. Memory that ran out is reported
// with a sentence of the window's own, which needs nothing allocated. Should even that post fail,
// the exception leaves the worker and the program ends through its terminate handler, with the
// message on standard error and the icon files untouched.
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

// The bodies of the workers. They touch no widget, no state and no Qt object: they speak to the
// window only through `ui`, which drops their posts once the runner is gone, and their posts
// carry plain standard values.

void generate_ico(const std::shared_ptr<UiThreadPoster>& ui, JobEvents* events,
                  const IconJobFunction& run_job, const veskaro::IconJob& job) {
    const auto post_stage = [&](JobStage stage) {
        ui->post([events, stage] { events->job_stage(stage); });
    };
    try {
        const int sizes = static_cast<int>(job.sizes.size());
        post_stage({JobStage::Step::decoding, sizes});
        veskaro::IconReport written =
            run_job(job, {.decoded =
                              [&] {
                                  post_stage({JobStage::Step::resizing, sizes});
                              },
                          .writing =
                              [&] {
                                  post_stage({JobStage::Step::writing, sizes});
                              }});
        // The streams just written go with the report, so the preview shows the file's own
        // pictures; they become pixmaps on the UI thread.
        GenerationReport report{veskaro::path_to_utf8(job.output),
                                written.bytes_written,
                                job.sizes,
                                std::move(written.icon_data_pieces),
                                veskaro::path_to_utf8(job.source),
                                std::move(written.notes),
                                std::move(written.kept_sizes)};
        ui->post([events, report = std::move(report)] { events->job_done(report); });
    } catch (...) {
        post_failure(*ui, [events](const QString& message) { events->job_failed(message); });
    }
}

void generate_icon_set(const std::shared_ptr<UiThreadPoster>& ui, JobEvents* events,
                       const IconSetFunction& run_set, const veskaro::IconSetJob& job,
                       std::stop_token stop) {
    const std::size_t total = job.pictures.size();
    // The events come from the set's workers, several at once; each only posts, and a post that
    // finds no memory is a progress step the window does without.
    const veskaro::IconSetEvents set_events{
        .started =
            [&](std::size_t picture) {
                try {
                    ui->post([events,
                              name = veskaro::path_to_utf8(job.pictures[picture].filename()),
                              total] { events->set_picture_started(name, total); });
                } catch (const std::bad_alloc&) {
                }
            },
        .finished =
            [&](std::size_t, const veskaro::IconSetOutcome& outcome) {
                try {
                    ShownIcon icon;
                    if (outcome.state == veskaro::IconSetOutcome::State::made) {
                        icon = {job.sizes, outcome.report.icon_data_pieces};
                    }
                    ui->post([events, icon = std::move(icon)] { events->set_picture_ended(icon); });
                } catch (const std::bad_alloc&) {
                }
            }};
    try {
        const std::vector<veskaro::IconSetOutcome> outcomes = run_set(job, set_events, stop);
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
        ui->post([events, report = std::move(report)] { events->set_done(report); });
    } catch (...) {
        post_failure(*ui, [events](const QString& message) { events->job_failed(message); });
    }
}

void read_chosen_picture(const std::shared_ptr<UiThreadPoster>& ui, JobEvents* events,
                         std::uint64_t serial, const fs::path& path, int side,
                         veskaro::SvgHelper svg_helper) {
    try {
        // Read as the picture's reader asks, as a job reads it: a large picture is never held
        // whole.
        veskaro::PictureInput picture(path);
        veskaro::EncodeOptions options{.svg_helper = std::move(svg_helper), .threads = 1};
        veskaro::PictureFacts facts = veskaro::read_picture_facts(picture, path, options);
        ui->post([events, serial, facts] { events->picture_read(serial, facts); });
        // Drawn as a job draws it, so every format the job reads shows the same way: padded to a
        // square, so the picture keeps its proportions in the box.
        options.pad_to_square = true;
        const auto square = static_cast<std::uint32_t>(side);
        veskaro::IconImages drawn = veskaro::make_icon_images(
            picture, path, std::vector{veskaro::IconSize{square, square}}, {}, options);
        ui->post([events, serial, stream = std::move(drawn.png_streams.front())] {
            events->picture_drawn(serial, stream);
        });
    } catch (...) {
        post_failure(*ui, [events, serial](const QString& reason) {
            events->picture_unreadable(serial, reason);
        });
    }
}

void draw_for_its_size(const std::shared_ptr<UiThreadPoster>& ui, JobEvents* events,
                       const HandDrawnChoice& choice, const veskaro::EncodeOptions& options) {
    try {
        const fs::path path = to_path(choice.picture);
        veskaro::PictureInput picture(path);
        veskaro::HandDrawnImage drawn =
            veskaro::encode_hand_drawn(picture, path, choice.size, options);
        ui->post([events, choice, stream = std::move(drawn.png_stream)] {
            events->hand_drawn_read(choice, stream);
        });
    } catch (...) {
        post_failure(*ui, [events, choice](const QString& reason) {
            events->hand_drawn_unreadable(choice, reason);
        });
    }
}

}  // namespace

JobRunner::JobRunner(JobEvents& events, IconJobFunction run_job, IconSetFunction run_set,
                     veskaro::SvgHelper svg_helper)
    : events_(events),
      run_job_(std::move(run_job)),
      run_set_(std::move(run_set)),
      svg_helper_(std::move(svg_helper)),
      ui_(std::make_shared<UiThreadPoster>()) {}

JobRunner::~JobRunner() {
    closing_.request_stop();
    ui_->close();
}

void JobRunner::run_job(veskaro::IconJob job) {
    start_worker([ui = ui_, events = &events_, run_job = run_job_, job = std::move(job)] {
        generate_ico(ui, events, run_job, job);
    });
}

void JobRunner::run_set(veskaro::IconSetJob set) {
    start_worker(
        [ui = ui_, events = &events_, run_set = run_set_, set = std::move(set),
         stop = closing_.get_token()] { generate_icon_set(ui, events, run_set, set, stop); });
}

bool JobRunner::read_picture(std::uint64_t serial, fs::path path, int side) {
    try {
        std::thread([ui = ui_, events = &events_, serial, path = std::move(path), side,
                     helper = svg_helper_] {
            read_chosen_picture(ui, events, serial, path, side, helper);
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void JobRunner::read_hand_drawn(HandDrawnChoice choice, veskaro::EncodeOptions options) {
    try {
        std::thread([ui = ui_, events = &events_, choice = std::move(choice),
                     options = std::move(options)] {
            draw_for_its_size(ui, events, choice, options);
        }).detach();
    } catch (const std::system_error&) {
        // Without a thread the tile keeps its outline; the job reads the picture as always.
    }
}

void JobRunner::after_this_event(std::function<void()> task) { ui_->post(std::move(task)); }

bool JobRunner::start_worker(std::function<void()> body) {
    try {
        std::thread(std::move(body)).detach();
        return true;
    } catch (const std::system_error& error) {
        events_.job_failed(texts::worker_not_started.arg(QString::fromLocal8Bit(error.what())));
        return false;
    }
}
