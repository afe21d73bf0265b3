// Every text the window shows, in one place.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace texts {

inline const QString window_title = QStringLiteral("Veskaro");
inline const QString heading = QStringLiteral("📁 Veskaro");
inline const QString subtitle = QStringLiteral("一键生成包含多尺寸的Windows图标文件");
inline const QString select_frame = QStringLiteral("1. 选择PNG文件");
inline const QString select_button = QStringLiteral("📂 选择PNG文件");
inline const QString output_frame = QStringLiteral("2. 输出设置");
inline const QString output_name_caption = QStringLiteral("输出文件名:");
inline const QString output_suffix = QStringLiteral(".ico");
// What screen readers call the name entry, whose caption is a separate label.
inline const QString output_name_accessible = QStringLiteral("输出文件名");
inline const QString generate_button = QStringLiteral("⚡ 一键生成ICO文件");
inline const QString initial_output_name = QStringLiteral("my_icon");
inline const QString ready = QStringLiteral("就绪");

inline const QString file_dialog_title = QStringLiteral("选择PNG图像文件");
// The file dialog's filters: PNG first, and in force when the dialog opens; then every picture
// this build reads, each format of its own; then every file.
QString file_dialog_filters();
inline const QString selected_prefix = QStringLiteral("已选择: ");

inline const QString error_title = QStringLiteral("错误");
inline const QString no_picture_chosen = QStringLiteral("请先选择PNG文件！");
inline const QString one_picture_needed =
    QStringLiteral("请选择一个图片文件，而不是多个文件或文件夹！");
inline const QString stage_starting = QStringLiteral("正在生成ICO文件...");
inline const QString stage_decoding = QStringLiteral("正在处理PNG图像...");
inline const QString stage_writing = QStringLiteral("正在合并为ICO文件...");
inline const QString success_title = QStringLiteral("生成成功！");
inline const QString open_folder_title = QStringLiteral("打开文件夹");
inline const QString open_folder_question = QStringLiteral("是否打开文件所在文件夹？");
inline const QString open_folder_failed = QStringLiteral("无法打开文件夹：\n%1");
inline const QString failed_status = QStringLiteral("生成失败");
inline const QString failed_title = QStringLiteral("生成失败");
inline const QString worker_not_started = QStringLiteral("无法启动后台线程：%1");
inline const QString unknown_failure = QStringLiteral("未知错误");
inline const QString out_of_memory = QStringLiteral("内存不足，无法完成生成");

inline const QString help_menu = QStringLiteral("帮助");
inline const QString help_entry = QStringLiteral("使用说明");
inline const QString about_entry = QStringLiteral("关于");
extern const QString help_text;
extern const QString about_text;

// "包含尺寸: 16×16, 32×32, ..." for the sizes label.
QString sizes_label_text();
// "正在创建5个尺寸..."
QString stage_resizing(int num_sizes);
// "生成完成！5个尺寸，大小: 5.2 KB"
QString success_status(std::uint64_t file_size, int num_sizes);
QString success_message(const QString& output_path, std::uint64_t file_size,
                        const QString& sizes_text);
QString failure_message(const QString& error_msg);
// The texts that open with an emoji (the heading, the two buttons, the two reports), so the
// emoji's size can be checked before the window shows them.
QStringList with_emoji();
// "16×16 像素", the tooltip of a picture in the preview.
QString preview_tooltip(int width, int height);

// The size in KiB with one decimal, correctly rounded, halfway cases to even, in any locale.
QString kilobytes_text(std::uint64_t bytes);
// A file's size as the file dialog lists it: "208 字节" below 1 KB, then "6.1 KB", "4.8 MB" and
// "2.8 GB", rounded as kilobytes_text rounds.
QString file_size_text(std::uint64_t bytes);

// `veskaro --help`: the one argument the window takes, and its two options.
inline const QString command_line_description = QStringLiteral(
    "打开Veskaro窗口：把一张图片（最好是透明背景的PNG）一键生成包含多尺寸的"
    "Windows图标文件（.ico）。");
inline const QString command_line_picture = QStringLiteral("图片文件");
inline const QString command_line_picture_syntax = QStringLiteral("[图片文件]");
inline const QString command_line_picture_help =
    QStringLiteral("启动时就选好的图片，例如从文件管理器的“打开方式”启动时");
inline const QString command_line_help = QStringLiteral("显示本说明");
inline const QString command_line_version = QStringLiteral("显示版本");

}  // namespace texts
