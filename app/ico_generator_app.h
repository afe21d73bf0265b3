// The main window: choosing a picture, naming the icon, and the generation job.
#pragma once

#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>

#include "app/desktop.h"
#include "app/text_variable.h"
#include "app/ui_thread.h"

class ElidingLabel;
class QLabel;
class QMainWindow;
class QProgressBar;
class QPushButton;

class ICOGeneratorApp {
  public:
    explicit ICOGeneratorApp(QMainWindow* root,
                             std::unique_ptr<Desktop> desktop = std::make_unique<QtDesktop>());
    ~ICOGeneratorApp();
    ICOGeneratorApp(const ICOGeneratorApp&) = delete;
    ICOGeneratorApp& operator=(const ICOGeneratorApp&) = delete;

    void set_window_icon();
    void create_widgets();
    void create_menu();
    void update_sizes_label();
    void select_file();
    void start_generation();
    // The body of a job's worker thread, on UTF-8 copies of the inputs. It touches no widget, no
    // text variable and no Qt object: it speaks to the window only through `ui`, which drops its
    // posts once the window is gone, and its posts carry plain standard values.
    static void generate_ico(std::shared_ptr<UiThreadPoster> ui, ICOGeneratorApp* app,
                             std::string source_path, std::string raw_output_name);
    void generation_complete(const QString& output_path, std::uint64_t file_size, int num_sizes,
                             const QString& sizes_text);
    void generation_failed(const QString& error_msg);
    void show_help();
    void show_about();

    QMainWindow* root;
    TextVariable png_path;
    TextVariable output_name;
    TextVariable status_text;

    QLabel* path_label = nullptr;
    QLabel* sizes_label = nullptr;
    QPushButton* btn_generate = nullptr;
    QProgressBar* progress = nullptr;
    ElidingLabel* status_label = nullptr;

  private:
    // Makes the window idle again after a job's report.
    void end_job();

    std::unique_ptr<Desktop> desktop_;
    std::shared_ptr<UiThreadPoster> ui_;
    bool give_focus_back_ = false;
    QPointer<QWidget> focus_during_job_;
};
