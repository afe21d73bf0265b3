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
#include "icon/icon_job.h"
#include "icon/last_resort.h"
#include "icon/naming.h"
#include "icon/sources/formats.h"
#include "icon/svg_helper.h"

namespace {

constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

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

// The job the arguments ask for, or none when the program has already answered (--help,
// --version).
std::optional<veskaro::IconJob> parse_arguments(const std::vector<std::string>& args) {
    veskaro::IconJob job;
    std::vector<std::string> positional;
    bool options_ended = false;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        if (options_ended || arg.empty() || arg[0] != '-' || arg == veskaro::standard_stream) {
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
            job.sizes = parse_sizes(args[++k]);
        } else if (arg.starts_with("--sizes=")) {
            job.sizes = parse_sizes(std::string_view(arg).substr(8));
        } else if (arg == "--pad") {
            job.options.pad_to_square = true;
        } else {
            throw UsageError{"未知选项“" + arg + "”"};
        }
    }
    if (positional.empty()) throw UsageError{"缺少源图片"};
    if (positional.size() > 2) throw UsageError{"参数太多"};
    job.source = veskaro::path_from_utf8(positional[0]);
    if (positional.size() == 2) {
        job.output = veskaro::path_from_utf8(positional[1]);
    } else if (job.source == veskaro::standard_stream) {
        throw UsageError{"从标准输入读取图片时必须给出输出文件"};
    } else {
        // The picture's name less its suffix, in the current folder.
        job.output = veskaro::path_from_utf8(
            veskaro::file_stem(veskaro::path_to_utf8(job.source.filename())) + ".ico");
    }
    return job;
}

int run(const std::vector<std::string>& args) {
    std::optional<veskaro::IconJob> job;
    try {
        job = parse_arguments(args);
    } catch (const UsageError& error) {
        std::cerr << "veskaro-cli：" << error.message << "\n"
                  << synopsis << "；详见 veskaro-cli --help\n";
        return exit_usage;
    }
    if (!job) return 0;

    // SVG is drawn by veskaro-svg-helper, installed beside this program.
    job->options.svg_helper = veskaro::svg_helper_in(veskaro::running_program().parent_path());
    try {
        const veskaro::IconReport report = veskaro::run_icon_job(*job);
        // Standard output carries the icon alone, so the summary goes to standard error then.
        const bool to_output = job->output == veskaro::standard_stream;
        (to_output ? std::cerr : std::cout)
            << (to_output ? "已把图标写到标准输出" : "已生成 " + veskaro::path_to_utf8(job->output))
            << "：" << veskaro::sizes_text(job->sizes, "、") << "，共 " << report.bytes_written
            << " 字节\n";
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
