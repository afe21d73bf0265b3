#include "icon/messages.h"

#include "icon/sources/formats.h"

namespace veskaro {
namespace {

std::string readable_list() { return "（能读取的格式：" + readable_format_names("、") + "）"; }

std::string pixels_text(std::uint64_t width, std::uint64_t height) {
    return std::to_string(width) + "×" + std::to_string(height) + " 像素";
}

}  // namespace

IconError reading_failure(const std::string& source_name, const std::string& cause) {
    return IconError("无法读取图片文件“" + source_name + "”：" + cause);
}

std::string damaged_cause(std::string_view format, std::string_view library_text) {
    std::string cause = std::string(format) + "数据已损坏或不完整";
    if (!library_text.empty()) cause += "（" + std::string(library_text) + "）";
    return cause;
}

std::string ended_early_cause(std::string_view format) {
    return damaged_cause(format, "图像数据提前结束");
}

std::string no_image_cause(std::string_view format) {
    return damaged_cause(format, "文件中没有图像");
}

std::string implausible_cause(std::string_view format, std::uint64_t width, std::uint64_t height) {
    return std::string(format) + "数据不完整：文件头声明 " + pixels_text(width, height) +
           "，但文件中的图像数据远远不够";
}

std::string too_large_cause(std::uint64_t width, std::uint64_t height) {
    return "图片太大（" + pixels_text(width, height) + "），内存不足";
}

std::string out_of_memory_cause() { return "内存不足，无法处理这张图片"; }

std::string not_built_cause(std::string_view format) {
    return "这是" + std::string(format) + "图片，但此版本不支持读取" + std::string(format) +
           readable_list();
}

std::string not_readable_cause(std::string_view format) {
    if (format.empty()) return "无法识别的文件格式，不是本程序能读取的图片" + readable_list();
    return "这是" + std::string(format) + "文件，本程序不能读取这种格式" + readable_list();
}

}  // namespace veskaro
