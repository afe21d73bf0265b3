/*
 * Builds the Chinese texts the program shows: help and about, file dialog filters, questions,
 * progress, results and tooltips. Two long texts are constants made at program start; the rest are
 * functions that put numbers, names and paths into fixed sentences. Sizes and picture formats
 * mostly come from the core's own tables, so those sentences follow the build, while some captions
 * spell them out by hand. The functions keep no state and can be called in any order.
 */
#include "app/texts.h"

#include "icon/icon_types.h"
#include "icon/naming.h"
#include "icon/sources/formats.h"

#include <QStringList>

namespace texts {

// The line breaks and leading spaces are part of the text. Controls are quoted by caption in plain
// words, so renaming one in the window calls for a change here too.
const QString help_text = QStringLiteral(
    "\n"
    "        Veskaro - 使用说明\n"
    "        \n"
    "        1. 选择PNG文件\n"
    "           - 点击\"选择PNG文件\"按钮\n"
    "           - 选择透明背景的PNG图片\n"
    "        \n"
    "        2. 输出设置\n"
    "           - 自动使用PNG文件名作为ICO文件名\n"
    "           - 可手动修改输出文件名\n"
    "        \n"
    "        3. 生成ICO\n"
    "           - 点击\"一键生成ICO文件\"按钮\n"
    "           - 等待生成完成\n"
    "        \n"
    "        4. 一次生成多个图标\n"
    "           - 选择文件时，可以选中多张图片\n"
    "           - 也可以把多个文件、整个文件夹拖到窗口上\n"
    "           - 每张图片生成一个同名的ICO文件\n"
    "        \n"
    "        5. 更多选择\n"
    "           - 尺寸：标准、加上256×256或Windows全套\n"
    "           - \"保持原图比例\"：补透明边，不拉伸图片\n"
    "           - \"兼容Windows XP\"：小于256的尺寸存为BMP\n"
    "           - 选择旧图标（.ico）：保留其中已有的尺寸\n"
    "           - \"更改位置…\"：选择保存ICO文件的文件夹\n"
    "           - 右键点击预览中的尺寸：用自己的图片代替它\n"
    "           - 把自己的图片拖到尺寸上，也可以代替它\n"
    "        ");

namespace {

// "生成5个尺寸(16,32,48,64,128)": each size by its side, as the sizes are square.
QString sizes_feature() {
    QStringList sides;
    for (const veskaro::IconSize& size : veskaro::ICON_SIZES) sides << QString::number(size.width);
    return QStringLiteral("生成%1个尺寸(%2)").arg(veskaro::ICON_SIZES.size()).arg(sides.join(','));
}

}  // namespace

// Joined when the program's globals are initialised, so sizes_feature() reads ICON_SIZES before
// main runs. VESKARO_VERSION has to be a string literal, as it is pasted between its neighbours at
// compile time. The list of standard sizes is computed, but the "10" of the full Windows set is
// written by hand.
const QString about_text = QStringLiteral(
                               "\n"
                               "        Veskaro\n"
                               "        版本：" VESKARO_VERSION
                               "\n"
                               "        \n"
                               "        功能特点：\n"
                               "        - ") +
                           sizes_feature() +
                           QStringLiteral(
                               "\n"
                               "        - 支持透明背景PNG\n"
                               "        - 可加上256×256，或生成Windows全套10个尺寸\n"
                               "        - 可一次转换多张图片或整个文件夹\n"
                               "        - 可用自己画的图片代替某个尺寸\n"
                               "        - 可保持原图比例（补透明边）\n"
                               "        ");

QString file_dialog_filters() {
    // Gives Qt's filter form, a description followed by blank-separated patterns in brackets; the
    // dialog takes its patterns from those brackets.
    const auto filter = [](std::string_view description, const QStringList& patterns) {
        return QString::fromUtf8(description.data(), static_cast<qsizetype>(description.size())) +
               QStringLiteral(" (") + patterns.join(' ') + QStringLiteral(")");
    };
    const auto patterns_of = [](const veskaro::PictureFormat& format) {
        QStringList patterns;
        for (std::string_view pattern : format.patterns) {
            patterns << QString::fromUtf8(pattern.data(), static_cast<qsizetype>(pattern.size()));
        }
        return patterns;
    };
    const std::span<const veskaro::PictureFormat> formats = veskaro::readable_picture_formats();
    // The first format leads the list, which is the filter a Qt dialog starts with unless told
    // otherwise. At least one readable format must exist, since front() on an empty span is
    // undefined.
    QStringList filters{filter(formats.front().description, patterns_of(formats.front()))};
    // With a single format, a filter for all supported pictures would only repeat it. With formats
    // A, B and C the order is A, all supported, B, C, all files.
    if (formats.size() > 1) {
        QStringList every_pattern;
        for (const veskaro::PictureFormat& format : formats) every_pattern << patterns_of(format);
        filters << filter("所有支持的图片", every_pattern);
        for (const veskaro::PictureFormat& format : formats.subspan(1)) {
            filters << filter(format.description, patterns_of(format));
        }
    }
    filters << QStringLiteral("所有文件 (*.*)");
    return filters.join(QStringLiteral(";;"));
}

QString pictures_selected(qsizetype count) {
    return selected_prefix + QStringLiteral("%1张图片").arg(count);
}

QString pictures_shown_prefix(qsizetype count) { return QStringLiteral("%1张图片：").arg(count); }

QString no_pictures_found() {
    // The names come from the formats this build reads, so the sentence stays true when that set
    // changes.
    return QStringLiteral("所选的文件和文件夹里没有可以转换的图片（%1）！")
        .arg(QString::fromStdString(veskaro::readable_format_names("、")));
}

QString replace_non_icon_question(const QString& output_path) {
    return QStringLiteral("“%1”已经存在，但它不是图标文件。\n\n要用生成的图标替换它吗？")
        .arg(output_path);
}

QString replace_old_icon_question(const QString& output_path) {
    return QStringLiteral("“%1”就是所选的原图标。\n\n要用新生成的图标替换原图标吗？")
        .arg(output_path);
}

QString replace_non_icons_question(const QStringList& output_paths) {
    // The paths are joined on with + instead of arg(), so a "%1" inside a file name stays as it
    // is. The closing sentence promises that "No" skips these pictures, which the caller has to
    // honour.
    return QStringLiteral("下列文件已经存在，但它们不是图标文件：\n") + output_paths.join('\n') +
           QStringLiteral("\n\n要用生成的图标替换它们吗？选“否”就不生成这些图片的图标。");
}

QString set_progress(std::size_t started, std::size_t total, const QString& picture_name) {
    // The name is filled in last: a "%2" in a file name would otherwise be replaced by a later
    // arg().
    return QStringLiteral("正在生成 %1/%2：%3").arg(started).arg(total).arg(picture_name);
}

QString set_status(std::size_t made, std::size_t failed) {
    if (failed == 0) return QStringLiteral("生成完成！%1个ICO文件").arg(made);
    return QStringLiteral("生成结束：%1个成功，%2个失败").arg(made).arg(failed);
}

QString set_summary(std::size_t made, const std::vector<SetFailure>& failures,
                    const QString& folder, const QString& sizes_text,
                    const std::vector<SetNote>& notes) {
    QString first_line;
    // Three openings: no failures, nothing made, or a mixture. With 3 made and 2 failed, the last
    // one reports both counts.
    if (failures.empty()) {
        first_line = QStringLiteral("✅ 已生成%1个ICO文件！").arg(made);
    } else if (made == 0) {
        first_line = QStringLiteral("❌ %1张图片都没有生成ICO文件：").arg(failures.size());
    } else {
        first_line =
            QStringLiteral("已生成%1个ICO文件，%2张图片失败：").arg(made).arg(failures.size());
    }
    // The folder and the sizes are given in all three cases, even when no icon was made.
    QString text = first_line + QStringLiteral("\n\n文件夹：") + folder +
                   QStringLiteral("\n包含尺寸：") + sizes_text;
    // Every failure starts with its own line break, so this extra one leaves a blank line above
    // the list.
    if (!failures.empty()) text += '\n';
    for (const SetFailure& failure : failures) {
        text +=
            QStringLiteral("\n- ") + failure.picture_name + QStringLiteral("：") + failure.reason;
    }
    if (!notes.empty()) text += QStringLiteral("\n\n注意：");
    for (const SetNote& note : notes) {
        text += QStringLiteral("\n- ") + note.picture_name + QStringLiteral("：") + note.note;
    }
    return text;
}

QString note_text(const veskaro::IconNote& note) {
    QString text = QString::fromStdString(note.text);
    // The added hint names the window's checkbox that avoids stretching; notes of other kinds pass
    // through unchanged.
    if (note.kind == veskaro::IconNote::Kind::stretched) {
        text += QStringLiteral("（不想拉伸，请勾选“保持原图比例”）");
    }
    return text;
}

QString sizes_label_text(std::span<const veskaro::IconSize> sizes) {
    return QStringLiteral("包含尺寸: ") + QString::fromStdString(veskaro::sizes_text(sizes, ", "));
}

QString size_set_caption(std::string_view set_name) {
    // These names must match the identifiers of the size sets; an unknown one gets the standard
    // caption. The sizes are fixed text, so changing a set means changing its caption too.
    if (set_name == "with-256") return QStringLiteral("加上256×256（Windows资源管理器的大图标）");
    if (set_name == "windows") {
        return QStringLiteral("Windows全套（16、20、24、32、40、48、64、96、128、256）");
    }
    return QStringLiteral("标准（16–128）");
}

QString stage_resizing(int num_sizes) {
    return QStringLiteral("正在创建%1个尺寸...").arg(num_sizes);
}

QString success_status(std::uint64_t file_size, int num_sizes, const QStringList& notes) {
    QString status = QStringLiteral("生成完成！%1个尺寸，大小: %2 KB")
                         .arg(num_sizes)
                         .arg(kilobytes_text(file_size));
    // Notes follow on the same line, parted by a full-width semicolon, as this is a one-line
    // status.
    for (const QString& note : notes) status += QStringLiteral("；") + note;
    return status;
}

QString success_message(const QString& output_path, std::uint64_t file_size,
                        const QString& sizes_text) {
    // Gives the exact byte count, where success_status rounds to kilobytes.
    return QStringLiteral("✅ ICO文件已生成成功！\n\n文件名：") + output_path +
           QStringLiteral("\n包含尺寸：") + sizes_text + QStringLiteral("\n文件大小：") +
           QString::number(file_size) + QStringLiteral(" 字节");
}

QString failure_message(const QString& error_msg) {
    return QStringLiteral("❌ 生成过程中出现错误：\n\n") + error_msg;
}

QStringList with_emoji() {
    // Sample texts from which main fits the emoji size to the font before any widget is measured.
    // The arguments are empty because just the emoji matter; the last two bring in ✅ and ❌, which
    // set_summary uses as well. A text with a new emoji belongs in this list.
    return {heading, select_button, generate_button, success_message({}, 0, {}),
            failure_message({})};
}

QString preview_tooltip(int width, int height, int shrunk_by) {
    QString tooltip = QStringLiteral("%1×%2 像素").arg(width).arg(height);
    // A factor of 2 adds "1/2"; 1 or less means real size and adds nothing.
    if (shrunk_by > 1) tooltip += QStringLiteral("（按1/%1大小显示）").arg(shrunk_by);
    return tooltip;
}

QString picture_facts(std::uint32_t width, std::uint32_t height, const QString& format) {
    return QStringLiteral("%1×%2 %3").arg(width).arg(height).arg(format);
}

QString empty_tile_tooltip(int width, int height) {
    return preview_tooltip(width, height) +
           QStringLiteral("\n右键点击或把图片拖到这里，可以用自己的图片代替这个尺寸");
}

QString hand_drawn_tooltip(const QString& picture) {
    return QStringLiteral("使用自己的图片：") + picture;
}

namespace {

QString size_text(veskaro::IconSize size) {
    // Treats the one size as a list of length one, so it is spelled as in the core's size lists;
    // the separator is never used.
    return QString::fromStdString(veskaro::sizes_text(std::span(&size, 1), ""));
}

}  // namespace

QString replace_size_entry(veskaro::IconSize size) {
    return QStringLiteral("用自己的图片代替%1…").arg(size_text(size));
}

QString hand_drawn_dialog_title(veskaro::IconSize size) {
    return QStringLiteral("选择代替%1的图片").arg(size_text(size));
}

QString hand_drawn_chosen(veskaro::IconSize size, const QString& picture_name) {
    // Both values go in with one arg() call, so a "%1" or "%2" within the picture's name is not
    // replaced.
    return QStringLiteral("%1 将使用自己的图片: %2").arg(size_text(size), picture_name);
}

QString hand_drawn_removed(veskaro::IconSize size) {
    return QStringLiteral("%1 将由原图缩放生成").arg(size_text(size));
}

namespace {

// `bytes` in `unit`s with one decimal, correctly rounded, halfway cases to even.
QString tenths_text(std::uint64_t bytes, std::uint64_t unit) {
    // Tenths of a unit are bytes × 10 / unit; the remainder decides the rounding exactly.
    const std::uint64_t part = bytes % unit * 10;
    // Whole units and the rest are multiplied by 10 separately, so a huge count cannot overflow as
    // bytes * 10 could. For 15000 bytes in units of 1024: 14 units and 664 left, 6640 / 1024 = 6,
    // which makes 146 tenths, shown as 14.6.
    std::uint64_t tenths = bytes / unit * 10 + part / unit;
    const std::uint64_t remainder = part % unit;
    // Exact halves go to the even tenth: 1280 bytes are 1.25 KB and give 1.2, while 1792 bytes are
    // 1.75 KB and give 1.8. Rounding whole tenths also carries correctly: 2047 bytes go from 19 to
    // 20 tenths, shown as 2.0.
    if (remainder * 2 > unit || (remainder * 2 == unit && tenths % 2 == 1)) ++tenths;
    return QString::number(tenths / 10) + QLatin1Char('.') + QString::number(tenths % 10);
}

}  // namespace

// Returns the number without a unit and stays in kilobytes however large the file: 3 MB reads
// 3072.0.
QString kilobytes_text(std::uint64_t bytes) { return tenths_text(bytes, 1024); }

QString file_size_text(std::uint64_t bytes) {
    constexpr std::uint64_t kilobyte = 1024, megabyte = kilobyte * 1024, gigabyte = megabyte * 1024;
    // Below one kilobyte the count is exact and has no decimal: 1023 stays 1023 bytes, while 1024
    // becomes 1.0 KB.
    if (bytes < kilobyte) return QString::number(bytes) + QStringLiteral(" 字节");
    if (bytes < megabyte) return tenths_text(bytes, kilobyte) + QStringLiteral(" KB");
    if (bytes < gigabyte) return tenths_text(bytes, megabyte) + QStringLiteral(" MB");
    return tenths_text(bytes, gigabyte) + QStringLiteral(" GB");
}

}  // namespace texts
