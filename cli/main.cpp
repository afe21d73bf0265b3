// veskaro-cli: the window's icon building for scripts and build pipelines.
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/console.h"
#include "icon/file_io.h"
#include "icon/ico_writer.h"
#include "icon/image_preparation.h"
#include "icon/last_resort.h"
#include "icon/naming.h"
#include "icon/sources/formats.h"

namespace {

constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

// The name that stands for standard input as the source and for standard output as the output.
const std::filesystem::path standard_stream = "-";

constexpr const char* synopsis = "用法：veskaro-cli 源图片 [输出文件] [--sizes 尺寸列表] [--pad]";

std::string usage_text() {
    return std::string(synopsis) +
           "\n"
           "\n"
           "把一张图片（最好是透明背景的PNG）转换为Windows图标文件（.ico），\n"
           "每个尺寸都是整张图片用Lanczos滤波缩放而成（SVG按每个尺寸直接绘制），\n"
           "以PNG格式存入图标。\n"
           "源图片可以是 " +
           veskaro::readable_format_names("、") +
           "（按文件内容识别，与扩展名无关）。\n"
           "\n"
           "  源图片          要转换的图片；写 - 表示从标准输入读取\n"
           "  输出文件        按给出的路径原样使用，不会自动添加 .ico；写 - 表示写到标准输出，\n"
           "                  这时结果摘要写到标准错误。省略时为源图片的文件名（去掉扩展名）\n"
           "                  加 .ico，写在当前文件夹；从标准输入读取时不能省略。\n"
           "                  输出文件不能是源图片文件本身。\n"
           "  --sizes 列表    逗号分隔的正方形尺寸，每个 1 到 256，按给出的顺序写入\n"
           "                  （默认 16,32,48,64,128）\n"
           "  --pad           把不是正方形的图片居中放在透明的正方形上，而不是拉伸\n"
           "  -h, --help      显示本说明\n"
           "  --version       显示版本\n"
           "\n"
           "退出码：0 成功，1 处理失败（不会创建或改动输出文件），2 用法错误。\n";
}

struct Options {
    std::filesystem::path source;
    std::optional<std::filesystem::path> output;
    std::vector<veskaro::IconSize> sizes{veskaro::ICON_SIZES.begin(), veskaro::ICON_SIZES.end()};
    veskaro::EncodeOptions encoding;
};

struct UsageError {
    std::string message;
};

std::vector<veskaro::IconSize> parse_sizes(std::string_view list) {
    std::vector<veskaro::IconSize> sizes;
    while (true) {
        const std::size_t comma = list.find(',');
        const std::string_view item = list.substr(0, comma);
        unsigned value = 0;
        const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), value);
        if (item.empty() || error != std::errc() || end != item.data() + item.size() || value < 1 ||
            value > 256) {
            throw UsageError{"尺寸“" + std::string(item) + "”无效：每个尺寸必须是 1 到 256 的整数"};
        }
        sizes.push_back({value, value});
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return sizes;
}

// Returns no options when the program has already answered (--help, --version).
std::optional<Options> parse_arguments(const std::vector<std::string>& args) {
    Options options;
    std::vector<std::string> positional;
    bool options_ended = false;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        if (options_ended || arg.empty() || arg[0] != '-' || arg == "-") {
            positional.push_back(arg);
        } else if (arg == "--") {
            options_ended = true;
        } else if (arg == "--help" || arg == "-h") {
            std::cout << usage_text();
            return std::nullopt;
        } else if (arg == "--version") {
            std::cout << "veskaro-cli " VESKARO_VERSION "\n";
            return std::nullopt;
        } else if (arg == "--sizes") {
            if (k + 1 == args.size()) throw UsageError{"--sizes 后面缺少尺寸列表"};
            options.sizes = parse_sizes(args[++k]);
        } else if (arg.starts_with("--sizes=")) {
            options.sizes = parse_sizes(std::string_view(arg).substr(8));
        } else if (arg == "--pad") {
            options.encoding.pad_to_square = true;
        } else {
            throw UsageError{"未知选项“" + arg + "”"};
        }
    }
    if (positional.empty()) throw UsageError{"缺少源图片"};
    if (positional.size() > 2) throw UsageError{"参数太多"};
    options.source = veskaro::path_from_utf8(positional[0]);
    if (positional.size() == 2) options.output = veskaro::path_from_utf8(positional[1]);
    if (options.source == standard_stream && !options.output) {
        throw UsageError{"从标准输入读取图片时必须给出输出文件"};
    }
    return options;
}

int run(const std::vector<std::string>& args) {
    std::optional<Options> options;
    try {
        options = parse_arguments(args);
    } catch (const UsageError& error) {
        std::cerr << "veskaro-cli：" << error.message << "\n"
                  << synopsis << "；详见 veskaro-cli --help\n";
        return exit_usage;
    }
    if (!options) return 0;

    const std::filesystem::path output = options->output.value_or(veskaro::path_from_utf8(
        veskaro::file_stem(veskaro::path_to_utf8(options->source.filename())) + ".ico"));
    const bool from_input = options->source == standard_stream;
    const bool to_output = output == standard_stream;
    try {
        if (!to_output) {
            if (from_input) {
                veskaro::ensure_output_is_not_standard_input(output);
            } else {
                veskaro::ensure_output_is_not_source(options->source, output);
            }
        }
        const std::vector<veskaro::Bytes> pieces =
            from_input ? veskaro::encode_icon_images(veskaro::read_standard_input(), "标准输入",
                                                     options->sizes, {}, options->encoding)
                       : veskaro::encode_icon_images(options->source, options->sizes, {},
                                                     options->encoding);
        // Standard output carries the icon alone, so the summary goes to standard error then.
        const std::uint64_t bytes =
            to_output    ? veskaro::write_ico_to_standard_output(options->sizes, pieces)
            : from_input ? veskaro::write_ico_file(output, options->sizes, pieces)
                         : veskaro::write_ico_file(output, options->sizes, pieces, options->source);
        (to_output ? std::cerr : std::cout)
            << (to_output ? "已把图标写到标准输出" : "已生成 " + veskaro::path_to_utf8(output))
            << "：" << veskaro::sizes_text(options->sizes, "、") << "，共 " << bytes << " 字节\n";
        return 0;
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return exit_failure;
    }
}

}  // namespace

int main(int argc, char** argv) {
    veskaro::end_with_message_on_terminate();
    const veskaro::ConsoleStreams console;
    return run(veskaro::utf8_arguments(argc, argv));
}
