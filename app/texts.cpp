#include "app/texts.h"

#include "icon/icon_types.h"
#include "icon/naming.h"
#include "icon/sources/formats.h"

#include <QStringList>

namespace texts {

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
    "        ");

namespace {

// "生成5个尺寸(16,32,48,64,128)": each size by its side, as the sizes are square.
QString sizes_feature() {
    QStringList sides;
    for (const veskaro::IconSize& size : veskaro::ICON_SIZES) sides << QString::number(size.width);
    return QStringLiteral("生成%1个尺寸(%2)").arg(veskaro::ICON_SIZES.size()).arg(sides.join(','));
}

}  // namespace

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
                               "        ");

QString file_dialog_filters() {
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
    QStringList filters{filter(formats.front().description, patterns_of(formats.front()))};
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

QString sizes_label_text() {
    return QStringLiteral("包含尺寸: ") +
           QString::fromStdString(veskaro::sizes_text(veskaro::ICON_SIZES, ", "));
}

QString stage_resizing(int num_sizes) {
    return QStringLiteral("正在创建%1个尺寸...").arg(num_sizes);
}

QString success_status(std::uint64_t file_size, int num_sizes) {
    return QStringLiteral("生成完成！%1个尺寸，大小: %2 KB")
        .arg(num_sizes)
        .arg(kilobytes_text(file_size));
}

QString success_message(const QString& output_path, std::uint64_t file_size,
                        const QString& sizes_text) {
    return QStringLiteral("✅ ICO文件已生成成功！\n\n文件名：") + output_path +
           QStringLiteral("\n包含尺寸：") + sizes_text + QStringLiteral("\n文件大小：") +
           QString::number(file_size) + QStringLiteral(" 字节");
}

QString failure_message(const QString& error_msg) {
    return QStringLiteral("❌ 生成过程中出现错误：\n\n") + error_msg;
}

QStringList with_emoji() {
    return {heading, select_button, generate_button, success_message({}, 0, {}),
            failure_message({})};
}

QString preview_tooltip(int width, int height) {
    return QStringLiteral("%1×%2 像素").arg(width).arg(height);
}

namespace {

// `bytes` in `unit`s with one decimal, correctly rounded, halfway cases to even.
QString tenths_text(std::uint64_t bytes, std::uint64_t unit) {
    // Tenths of a unit are bytes × 10 / unit; the remainder decides the rounding exactly.
    const std::uint64_t part = bytes % unit * 10;
    std::uint64_t tenths = bytes / unit * 10 + part / unit;
    const std::uint64_t remainder = part % unit;
    if (remainder * 2 > unit || (remainder * 2 == unit && tenths % 2 == 1)) ++tenths;
    return QString::number(tenths / 10) + QLatin1Char('.') + QString::number(tenths % 10);
}

}  // namespace

QString kilobytes_text(std::uint64_t bytes) { return tenths_text(bytes, 1024); }

QString file_size_text(std::uint64_t bytes) {
    constexpr std::uint64_t kilobyte = 1024, megabyte = kilobyte * 1024, gigabyte = megabyte * 1024;
    if (bytes < kilobyte) return QString::number(bytes) + QStringLiteral(" 字节");
    if (bytes < megabyte) return tenths_text(bytes, kilobyte) + QStringLiteral(" KB");
    if (bytes < gigabyte) return tenths_text(bytes, megabyte) + QStringLiteral(" MB");
    return tenths_text(bytes, gigabyte) + QStringLiteral(" GB");
}

}  // namespace texts
