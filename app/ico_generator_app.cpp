#include "app/ico_generator_app.h"

#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <filesystem>
#include <new>
#include <system_error>
#include <thread>

#include "app/texts.h"
#include "app/ui_thread.h"
#include "app/window_icon.h"
#include "icon/file_io.h"
#include "icon/naming.h"

namespace {

QString from_path(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}

}  // namespace

ICOGeneratorApp::ICOGeneratorApp(QMainWindow* root, std::unique_ptr<Desktop> desktop,
                                 veskaro::SvgHelper svg_helper, IconJobFunction run_job)
    : root_(root),
      desktop_(std::move(desktop)),
      svg_helper_(std::move(svg_helper)),
      run_job_(std::move(run_job)),
      ui_(std::make_shared<UiThreadPoster>()),
      view_(root, state_,
            {.select_file = [this] { select_file(); },
             .start_generation = [this] { start_generation(); },
             .show_help = [this] { show_help(); },
             .show_about = [this] { show_about(); },
             .open_paths = [this](const QStringList& paths) { open_paths(paths); }}) {
    root_->setWindowTitle(texts::window_title);
    set_window_icon(root_);
    root_->resize(view_.starting_size());
}

ICOGeneratorApp::~ICOGeneratorApp() { ui_->close(); }

void ICOGeneratorApp::select_file() {
    const QString path =
        desktop_->choose_file(root_, texts::file_dialog_title, texts::file_dialog_filters());
    if (!path.isEmpty()) choose_path(path);
}

void ICOGeneratorApp::choose_path(const QString& path) {
    const QString base_name = QFileInfo(path).fileName();
    // As the system writes paths: C:\图片\logo.png on Windows, where Qt gives C:/图片/logo.png.
    state_.png_path.set(QDir::toNativeSeparators(path));
    view_.clear_icon();
    state_.status_text.set(texts::selected_prefix + base_name);
    state_.output_name.set(QString::fromStdString(veskaro::file_stem(base_name.toStdString())));
}

void ICOGeneratorApp::open_paths(const QStringList& paths) {
    if (paths.size() == 1 && !paths[0].isEmpty() && !QFileInfo(paths[0]).isDir()) {
        choose_path(QFileInfo(paths[0]).absoluteFilePath());
        return;
    }
    // Once the event that brought the paths has returned: a drag's source is not kept waiting
    // for the drop's end while the box is open, and at start-up the box opens over the window.
    ui_->post(
        [this] { desktop_->show_error(root_, texts::error_title, texts::one_picture_needed); });
}

void ICOGeneratorApp::start_generation() {
    if (state_.png_path.get().isEmpty()) {
        desktop_->show_error(root_, texts::error_title, texts::no_picture_chosen);
        return;
    }
    view_.clear_icon();
    view_.show_job_running();
    state_.status_text.set(texts::stage_starting);

    try {
        std::thread(&ICOGeneratorApp::generate_ico, ui_, this, run_job_,
                    GenerationInputs{state_.png_path.get().toStdString(),
                                     state_.output_name.get().toStdString(), svg_helper_})
            .detach();
    } catch (const std::system_error& error) {
        generation_failed(texts::worker_not_started.arg(QString::fromLocal8Bit(error.what())));
    }
}

void ICOGeneratorApp::generate_ico(std::shared_ptr<UiThreadPoster> ui, ICOGeneratorApp* app,
                                   IconJobFunction run_job, GenerationInputs inputs) {
    // Each post builds its texts on the UI thread from the plain values it carries.
    const auto post_status = [&](std::function<QString()> text) {
        ui->post([app, text = std::move(text)] { app->state_.status_text.set(text()); });
    };
    // The failure report when memory has run out: it carries no text of its own to allocate.
    // Should even this post fail, the exception leaves the worker and the program ends through
    // its terminate handler, with the message on standard error and the icon file untouched.
    const auto post_out_of_memory = [&] {
        ui->post([app] { app->generation_failed(texts::out_of_memory); });
    };
    try {
        std::string output_name = veskaro::icon_file_name(inputs.raw_output_name);
        veskaro::IconJob job{.source = veskaro::path_from_utf8(inputs.source_path),
                             .output = veskaro::path_from_utf8(output_name)};
        job.options.svg_helper = std::move(inputs.svg_helper);
        const int num_sizes = static_cast<int>(job.sizes.size());
        post_status([] { return texts::stage_decoding; });
        // The window replaces an existing file without asking, as it always has, until it asks
        // first (veskaro::would_replace_non_icon).
        job.may_replace_non_icon = true;
        veskaro::IconReport written = run_job(
            job,
            {.decoded =
                 [&] { post_status([num_sizes] { return texts::stage_resizing(num_sizes); }); },
             .writing = [&] { post_status([] { return texts::stage_writing; }); }});
        // The streams just written go with the report, so the preview shows the file's own
        // pictures; they become pixmaps on the UI thread.
        GenerationReport report{std::move(output_name), written.bytes_written, job.sizes,
                                std::move(written.icon_data_pieces), std::move(inputs.source_path)};
        ui->post([app, report = std::move(report)] { app->generation_complete(report); });
    } catch (const std::bad_alloc&) {
        post_out_of_memory();
    } catch (const std::exception& error) {
        try {
            ui->post([app, message = std::string(error.what())] {
                app->generation_failed(QString::fromStdString(message));
            });
        } catch (const std::bad_alloc&) {
            post_out_of_memory();
        }
    } catch (...) {
        ui->post([app] { app->generation_failed(texts::unknown_failure); });
    }
}

void ICOGeneratorApp::generation_complete(const GenerationReport& report) {
    view_.show_idle();
    const int num_sizes = static_cast<int>(report.sizes.size());
    state_.status_text.set(texts::success_status(report.file_size, num_sizes));
    // The strip sits under the path display: it shows the icon only while the picture named
    // there is the one the icon was made from, not one chosen while the job ran.
    if (state_.png_path.get().toStdString() == report.source_path) {
        view_.show_icon(report.icon_data_pieces);
    }

    const QString output_path = QString::fromStdString(report.output_path);
    desktop_->show_information(
        root_, texts::success_title,
        texts::success_message(output_path, report.file_size,
                               QString::fromStdString(veskaro::sizes_text(report.sizes, "、"))));
    if (!desktop_->ask_yes_no(root_, texts::open_folder_title, texts::open_folder_question)) {
        return;
    }

    const std::filesystem::path output_file = veskaro::path_from_utf8(report.output_path);
    const QString folder =
        from_path(std::filesystem::absolute(output_file).lexically_normal().parent_path());
    if (!desktop_->open_folder(folder)) {
        desktop_->show_warning(root_, texts::open_folder_title,
                               texts::open_folder_failed.arg(folder));
    }
}

// Ends single jobs and sets alike, and is called directly by start_worker when no thread could be
// started.
void ICOGeneratorApp::generation_failed(const QString& error_msg) {
    view_.show_idle();
    state_.status_text.set(texts::failed_status);
    desktop_->show_error(root_, texts::failed_title, texts::failure_message(error_msg));
}

void ICOGeneratorApp::show_help() {
    desktop_->show_information(root_, texts::help_entry, texts::help_text);
}

void ICOGeneratorApp::show_about() {
    desktop_->show_information(root_, texts::about_entry, texts::about_text);
}
