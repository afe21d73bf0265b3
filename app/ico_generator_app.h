// The main window: choosing a picture, naming the icon, and the generation job.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/desktop.h"
#include "app/text_variable.h"
#include "app/ui_thread.h"
#include "icon/icon_types.h"
#include "icon/svg_helper.h"

class ElidingLabel;
class PreviewStrip;
class QLabel;
class QMainWindow;
class QProgressBar;
class QPushButton;

class ICOGeneratorApp {
  public:
    // `svg_helper` is what draws an SVG picture: where the program installed the helper.
    explicit ICOGeneratorApp(QMainWindow* root,
                             std::unique_ptr<Desktop> desktop = std::make_unique<QtDesktop>(),
                             veskaro::SvgHelper svg_helper = {});
    ~ICOGeneratorApp();
    ICOGeneratorApp(const ICOGeneratorApp&) = delete;
    ICOGeneratorApp& operator=(const ICOGeneratorApp&) = delete;

    void set_window_icon();
    void create_widgets();
    void create_menu();
    void update_sizes_label();
    // The file dialog; a chosen file goes to choose_path.
    void select_file();
    // Makes `path` the picture: the path display, the status text and the proposed name. The
    // file is not read until a job runs, as with any choice.
    void choose_path(const QString& path);
    // Files dropped on the window or named on the command line: one that is not a folder is
    // chosen, by its absolute path; anything else (several, a folder, none) only shows the
    // error box saying one picture file is needed, once the current event is handled.
    void open_paths(const QStringList& paths);
    void start_generation();
    // The body of a job's worker thread, on UTF-8 copies of the inputs. It touches no widget, no
    // text variable and no Qt object: it speaks to the window only through `ui`, which drops its
    // posts once the window is gone, and its posts carry plain standard values.
    static void generate_ico(std::shared_ptr<UiThreadPoster> ui, ICOGeneratorApp* app,
                             std::string source_path, std::string raw_output_name,
                             veskaro::SvgHelper svg_helper);
    // `icon_data_pieces` are the PNG streams written to the file, in the order of ICON_SIZES;
    // `source_path` is the job's copy of the picture's path (UTF-8), which the icon was made from.
    void generation_complete(const QString& output_path, std::uint64_t file_size, int num_sizes,
                             const QString& sizes_text,
                             const std::vector<veskaro::Bytes>& icon_data_pieces,
                             const std::string& source_path);
    void generation_failed(const QString& error_msg);
    void show_help();
    void show_about();

    QMainWindow* root;
    TextVariable png_path;
    TextVariable output_name;
    TextVariable status_text;

    ElidingLabel* path_label = nullptr;
    QLabel* sizes_label = nullptr;
    QPushButton* btn_generate = nullptr;
    QProgressBar* progress = nullptr;
    PreviewStrip* preview = nullptr;
    ElidingLabel* status_label = nullptr;

  private:
    // Makes the window idle again after a job's report.
    void end_job();

    std::unique_ptr<Desktop> desktop_;
    veskaro::SvgHelper svg_helper_;
    std::shared_ptr<UiThreadPoster> ui_;
    bool give_focus_back_ = false;
    QPointer<QWidget> focus_during_job_;
};
