// Every text the window shows, in one place.
#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "icon/icon_job.h"
#include "icon/icon_types.h"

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
// What the name entry shows, disabled, while several pictures are chosen.
inline const QString name_by_picture = QStringLiteral("（按各图片的文件名）");
inline const QString change_folder_button = QStringLiteral("更改位置…");
inline const QString output_path_caption = QStringLiteral("保存到: ");
// The output folder while it is to be the chosen picture's and none is chosen yet.
inline const QString picture_folder = QStringLiteral("（所选图片所在的文件夹）");
inline const QString folder_dialog_title = QStringLiteral("选择保存ICO文件的文件夹");
// What screen readers call the choice of sizes, which has no caption of its own.
inline const QString size_choice_accessible = QStringLiteral("包含的尺寸");
inline const QString pad_choice = QStringLiteral("保持原图比例（补透明边）");
// Windows' own layout: the sizes below 256 as BMP, for Windows XP and programs that read only
// BMP entries.
inline const QString classic_layout_choice = QStringLiteral("兼容Windows XP");
inline const QString classic_layout_tooltip = QStringLiteral(
    "小于256的尺寸存为32位BMP和透明遮罩，256及以上存为PNG：\n"
    "Windows自带图标的方式，Windows XP和只读BMP图标的程序也能显示");
// Shown while the chosen picture is an icon file, whose entries at the icon's sizes are kept.
inline const QString resample_all_choice = QStringLiteral("所有尺寸都重新缩放");
inline const QString resample_all_tooltip =
    QStringLiteral("不选时，原图标中已有的尺寸逐像素保留，其余尺寸由其中最大的图像缩放而成");
inline const QString generate_button = QStringLiteral("⚡ 一键生成ICO文件");
inline const QString initial_output_name = QStringLiteral("my_icon");
inline const QString ready = QStringLiteral("就绪");

inline const QString file_dialog_title = QStringLiteral("选择PNG图像文件");
// The file dialog's filters: PNG first, and in force when the dialog opens; then every picture
// this build reads, each format of its own; then every file.
QString file_dialog_filters();
inline const QString selected_prefix = QStringLiteral("已选择: ");
// "已选择: 3张图片", the status once several pictures are chosen.
QString pictures_selected(qsizetype count);
// The path display's text for several pictures, "3张图片：a.png、b.png、c.png": the prefix
// for `count` names, then the names joined by the separator.
QString pictures_shown_prefix(qsizetype count);
inline const QString names_separator = QStringLiteral("、");

inline const QString error_title = QStringLiteral("错误");
inline const QString no_picture_chosen = QStringLiteral("请先选择PNG文件！");
// Files and folders given that hold no picture (a folder's pictures are its files of the formats
// read, by their names).
QString no_pictures_found();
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

// An output that exists and is not an icon file: replaced only when the user says so.
inline const QString replace_title = QStringLiteral("替换文件");
QString replace_non_icon_question(const QString& output_path);
// The output is the icon the picture is: remade in its place only when the user says so.
QString replace_old_icon_question(const QString& output_path);
// The same for the outputs of a set; those not replaced fail, and the others are made.
QString replace_non_icons_question(const QStringList& output_paths);

// The progress over a set: "正在生成 3/12：logo.png".
QString set_progress(std::size_t started, std::size_t total, const QString& picture_name);
// One failure of a set, for the summary: the picture's file name and the core's sentence.
struct SetFailure {
    QString picture_name;
    QString reason;
};
// What the user should know of one picture's icon in a set: its file name and the note.
struct SetNote {
    QString picture_name;
    QString note;
};
// The status once a set has ended: "生成完成！12个ICO文件", or with failures how many of each.
QString set_status(std::size_t made, std::size_t failed);
inline const QString some_failed_title = QStringLiteral("部分图片生成失败");
// The summary box's text: how many were made, where, with which sizes, each failure, and under
// "注意：" each note.
QString set_summary(std::size_t made, const std::vector<SetFailure>& failures,
                    const QString& folder, const QString& sizes_text,
                    const std::vector<SetNote>& notes = {});
// A note of the core's (veskaro::IconNote) as the window shows it: a picture stretched is told
// how the window keeps its proportions.
QString note_text(const veskaro::IconNote& note);
inline const QString help_menu = QStringLiteral("帮助");
inline const QString help_entry = QStringLiteral("使用说明");
inline const QString about_entry = QStringLiteral("关于");
extern const QString help_text;
extern const QString about_text;

// "包含尺寸: 16×16, 32×32, ..." for the sizes label.
QString sizes_label_text(std::span<const veskaro::IconSize> sizes);
// The choice of each set of sizes, by its name (veskaro::size_sets()): "标准（16–128）"...
QString size_set_caption(std::string_view set_name);
// "正在创建5个尺寸..."
QString stage_resizing(int num_sizes);
// "生成完成！5个尺寸，大小: 5.2 KB", and after it what the job noted on the way, if anything.
QString success_status(std::uint64_t file_size, int num_sizes, const QStringList& notes = {});
QString success_message(const QString& output_path, std::uint64_t file_size,
                        const QString& sizes_text);
QString failure_message(const QString& error_msg);
// The texts that open with an emoji (the heading, the two buttons, the two reports), so the
// emoji's size can be checked before the window shows them.
QStringList with_emoji();
// "16×16 像素", the tooltip of a picture in the preview; a picture too large for the preview is
// shown at 1/`shrunk_by` of its size, and the tooltip says so.
QString preview_tooltip(int width, int height, int shrunk_by = 1);
// "1024×1024 PNG": the chosen picture's size and format, under its picture.
QString picture_facts(std::uint32_t width, std::uint32_t height, const QString& format);
// Under the chosen picture while its header is read, and when it cannot be read.
inline const QString picture_reading = QStringLiteral("正在读取…");
inline const QString picture_unreadable = QStringLiteral("无法读取");
// The tooltip of a tile before the icon is made, which says what the tile offers.
QString empty_tile_tooltip(int width, int height);
// A tile's tooltip, under its size, while a picture drawn for it is chosen.
QString hand_drawn_tooltip(const QString& picture);
// A tile's tooltip, under its size, when the icon just made kept that size from the icon it was
// made from.
inline const QString kept_entry_tooltip = QStringLiteral("保留了原图标中这个尺寸的图像");

// The preview's menu for one size, and what choosing and removing a picture drawn for it says.
// A tile's menu entry, which names the tile's size.
QString replace_size_entry(veskaro::IconSize size);
inline const QString remove_hand_drawn_entry = QStringLiteral("不再使用自己的图片");
QString hand_drawn_dialog_title(veskaro::IconSize size);
QString hand_drawn_chosen(veskaro::IconSize size, const QString& picture_name);
QString hand_drawn_removed(veskaro::IconSize size);

// The size in KiB with one decimal, correctly rounded, halfway cases to even, in any locale.
QString kilobytes_text(std::uint64_t bytes);
// A file's size as the file dialog lists it: "208 字节" below 1 KB, then "6.1 KB", "4.8 MB" and
// "2.8 GB", rounded as kilobytes_text rounds.
QString file_size_text(std::uint64_t bytes);

// `veskaro --help`: the arguments the window takes, and its two options.
inline const QString command_line_description = QStringLiteral(
    "打开Veskaro窗口：把图片（最好是透明背景的PNG）一键生成包含多尺寸的"
    "Windows图标文件（.ico），一张或一批。");
inline const QString command_line_picture = QStringLiteral("图片文件");
inline const QString command_line_picture_syntax = QStringLiteral("[图片文件或文件夹...]");
inline const QString command_line_picture_help = QStringLiteral(
    "启动时就选好的图片，例如从文件管理器的“打开方式”启动时；几张图片或一个文件夹"
    "（其中的图片），每张各生成一个ICO文件");
inline const QString command_line_help = QStringLiteral("显示本说明");
inline const QString command_line_version = QStringLiteral("显示版本");

}  // namespace texts
