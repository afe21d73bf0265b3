// veskaro-cli: the window's icon building for scripts and build pipelines.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "cli/console.h"
#include "icon/file_io.h"
#include "icon/icon_job.h"
#include "icon/icon_set.h"
#include "icon/last_resort.h"
#include "icon/naming.h"
#include "icon/size_sets.h"
#include "icon/sources/formats.h"
#include "icon/svg_helper.h"

namespace {

constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

// The most pictures -j makes at once: far more than any machine's cores, and still a bounded
// number of threads.
constexpr unsigned max_pictures_at_once = 256;

constexpr const char* synopsis =
    "用法：veskaro-cli 源图片 [输出文件] [选项]\n"
    "      veskaro-cli -d 输出文件夹 图片... [选项]";

// The sizes of a set as the help lists them: "16,32,48,64,128".
std::string size_list(std::span<const veskaro::IconSize> sizes) {
    std::string list;
    for (const veskaro::IconSize& size : sizes) {
        if (!list.empty()) list += ",";
        list += std::to_string(size.width);
    }
    return list;
}

std::string usage_text() {
    std::string sets;
    for (const veskaro::SizeSet& set : veskaro::size_sets()) {
        sets += "                    " + std::string(set.name) + "：" + size_list(set.sizes) +
                (set.name == veskaro::size_sets()[0].name ? "（默认）" : "") + "\n";
    }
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
           "  源图片            要转换的图片；写 - 表示从标准输入读取\n"
           "  输出文件          按给出的路径原样使用，不会自动添加 .ico；写 - 表示写到标准输出，\n"
           "                    这时结果摘要写到标准错误。省略时为源图片的文件名（去掉扩展名）\n"
           "                    加 .ico，写在当前文件夹；从标准输入读取时不能省略。\n"
           "                    输出文件不能是源图片文件本身；已有的文件不是图标文件时不会替换。\n"
           "  -d, --output-dir 文件夹\n"
           "                    把给出的每张图片都转换为 文件夹/名字.ico（名字为图片的文件名去掉\n"
           "                    扩展名），同时处理多张，每张完成时输出一行；两张图片同名时只转换\n"
           "                    前一张。文件夹必须已经存在\n"
           "  -j, --jobs 数量   和 -d 一起使用：同时处理的图片数，默认为处理器的核数（本机 " +
           std::to_string(std::max(1u, std::thread::hardware_concurrency())) +
           "）\n"
           "  --sizes 列表      逗号分隔的正方形尺寸（每个 1 到 " +
           std::to_string(veskaro::max_icon_side) + "，最多 " +
           std::to_string(veskaro::max_icon_sizes) +
           " 个，不能重复），\n"
           "                    按给出的顺序写入；或者一组尺寸的名字：\n" +
           sets +
           "  --picture-for 尺寸=图片\n"
           "                    "
           "用自己画的图片代替这个尺寸（可以多次给出）：图片应正好是这个尺寸，\n"
           "                    更大的会缩放到这个尺寸并提示，更小的不能使用\n"
           "  --pad             把不是正方形的图片居中放在透明的正方形上，而不是拉伸\n"
           "  --layout 布局     图标中图像的存储方式：png（默认，每个尺寸都存为PNG）或 classic\n"
           "                    （Windows自带图标的方式：小于256的尺寸存为32位BMP和透明遮罩，\n"
           "                    256及以上存为PNG，Windows XP和只读BMP的程序也能显示）\n"
           "  --resample-all    源图片是图标（.ico）时，所有尺寸都由其中最大的图像重新缩放；\n"
           "                    默认保留图标中已有的同尺寸图像，逐像素不变\n"
           "  --force           已有的输出文件不是图标文件时，也替换它\n"
           "  -h, --help        显示本说明\n"
           "  --version         显示版本\n"
           "\n"
           "退出码：0 成功，1 处理失败（不会创建或改动输出文件；使用 -d 时，任何一张失败都是 1，\n"
           "其余的图标照样生成），2 用法错误。\n";
}

struct UsageError {
    std::string message;
};

// A name from the command line as messages show it.
std::string shown(std::string_view text) { return veskaro::escape_control_characters(text); }

// An unsigned number that fills `text` whole, or none.
std::optional<unsigned> whole_number(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// A set's name, or square sizes separated by commas (blanks around them allowed), each once.
std::vector<veskaro::IconSize> parse_sizes(std::string_view list) {
    if (const auto set = veskaro::size_set_named(veskaro::trim_white_space(list))) {
        return {set->sizes.begin(), set->sizes.end()};
    }
    std::vector<veskaro::IconSize> sizes;
    while (true) {
        const std::size_t comma = list.find(',');
        const std::string item = veskaro::trim_white_space(list.substr(0, comma));
        const std::optional<unsigned> value = whole_number(item);
        if (!value || *value < 1 || *value > veskaro::max_icon_side) {
            std::string sets;
            for (const veskaro::SizeSet& set : veskaro::size_sets()) {
                sets += (sets.empty() ? "" : "、") + std::string(set.name);
            }
            throw UsageError{"尺寸“" + shown(item) + "”无效：每个尺寸必须是 1 到 " +
                             std::to_string(veskaro::max_icon_side) + " 的整数，或者是 " + sets +
                             " 之一"};
        }
        const veskaro::IconSize size{*value, *value};
        if (std::find(sizes.begin(), sizes.end(), size) != sizes.end()) {
            throw UsageError{"尺寸 " + std::to_string(*value) +
                             " 写了不止一次：每个尺寸只能写一次"};
        }
        if (sizes.size() == veskaro::max_icon_sizes) {
            throw UsageError{"尺寸太多：一个图标最多 " + std::to_string(veskaro::max_icon_sizes) +
                             " 个尺寸"};
        }
        sizes.push_back(size);
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return sizes;
}

// "16=logo-16.png".
veskaro::HandDrawnSize parse_picture_for(std::string_view value) {
    const std::size_t equals = value.find('=');
    const std::optional<unsigned> side =
        whole_number(equals == std::string_view::npos ? value : value.substr(0, equals));
    if (equals == std::string_view::npos || !side || equals + 1 == value.size()) {
        throw UsageError{"--picture-for 的值“" + shown(value) +
                         "”无效：应写成 尺寸=图片，例如 16=logo-16.png"};
    }
    const std::string_view picture = value.substr(equals + 1);
    if (picture == veskaro::standard_stream) {
        throw UsageError{"--picture-for 的图片不能从标准输入读取"};
    }
    return {{*side, *side}, veskaro::path_from_utf8(picture)};
}

// What the arguments ask for: one icon, or a set into a folder.
using Request = std::variant<veskaro::IconJob, veskaro::IconSetJob>;

// The request the arguments make, or none when the program has already answered (--help,
// --version).
std::optional<Request> parse_arguments(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    std::vector<veskaro::IconSize> sizes(veskaro::ICON_SIZES.begin(), veskaro::ICON_SIZES.end());
    std::vector<veskaro::HandDrawnSize> hand_drawn;
    veskaro::EncodeOptions options;
    // SVG is drawn by veskaro-svg-helper, installed where the build says, from this program's
    // folder.
    options.svg_helper = veskaro::svg_helper_in(veskaro::running_program().parent_path() /
                                                VESKARO_SVG_HELPER_FROM_BIN);
    bool force = false;
    std::optional<std::string> output_folder;
    std::optional<unsigned> pictures_at_once;

    bool options_ended = false;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        // The value of an option that takes one: "--name value", "--name=value", or for a short
        // name "-d value" and "-dvalue".
        const auto value_of = [&](std::string_view long_name,
                                  std::string_view short_name = {}) -> std::optional<std::string> {
            const std::string_view given(arg);
            if (given == long_name || (!short_name.empty() && given == short_name)) {
                if (k + 1 == args.size()) {
                    throw UsageError{std::string(given) + " 后面缺少" +
                                     (long_name == "--sizes" ? "尺寸列表" : "值")};
                }
                return args[++k];
            }
            if (given.starts_with(long_name) && given.substr(long_name.size()).starts_with("=")) {
                return std::string(given.substr(long_name.size() + 1));
            }
            if (!short_name.empty() && given.starts_with(short_name)) {
                return std::string(given.substr(short_name.size()));
            }
            return std::nullopt;
        };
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
        } else if (arg == "--pad") {
            options.pad_to_square = true;
        } else if (arg == "--resample-all") {
            options.resample_all = true;
        } else if (const auto layout = value_of("--layout")) {
            if (*layout == "png") {
                options.layout = veskaro::IconLayout::png;
            } else if (*layout == "classic") {
                options.layout = veskaro::IconLayout::classic;
            } else {
                throw UsageError{"布局“" + shown(*layout) + "”无效：必须是 png 或 classic"};
            }
        } else if (arg == "--force") {
            force = true;
        } else if (const auto list = value_of("--sizes")) {
            sizes = parse_sizes(*list);
        } else if (const auto picture = value_of("--picture-for")) {
            hand_drawn.push_back(parse_picture_for(*picture));
        } else if (const auto folder = value_of("--output-dir", "-d")) {
            if (folder->empty()) throw UsageError{"输出文件夹不能是空的"};
            output_folder = *folder;
        } else if (const auto count = value_of("--jobs", "-j")) {
            pictures_at_once = whole_number(*count);
            if (!pictures_at_once || *pictures_at_once < 1 ||
                *pictures_at_once > max_pictures_at_once) {
                throw UsageError{"同时处理的图片数“" + shown(*count) + "”无效：必须是 1 到 " +
                                 std::to_string(max_pictures_at_once) + " 的整数"};
            }
        } else {
            throw UsageError{"未知选项“" + shown(arg) + "”"};
        }
    }

    for (auto drawn = hand_drawn.begin(); drawn != hand_drawn.end(); ++drawn) {
        const std::string side = std::to_string(drawn->size.width);
        if (std::find(sizes.begin(), sizes.end(), drawn->size) == sizes.end()) {
            throw UsageError{"--picture-for 给出的尺寸 " + side + " 不在要生成的尺寸（" +
                             veskaro::sizes_text(sizes, "、") + "）中"};
        }
        if (std::any_of(hand_drawn.begin(), drawn,
                        [&](const auto& earlier) { return earlier.size == drawn->size; })) {
            throw UsageError{"--picture-for 为尺寸 " + side + " 给出了不止一张图片"};
        }
    }
    if (positional.empty()) throw UsageError{"缺少源图片"};

    if (output_folder) {
        if (!hand_drawn.empty()) {
            throw UsageError{"--picture-for 不能和 -d 一起使用：为某个尺寸画的图片只属于一张图片"};
        }
        if (std::find(positional.begin(), positional.end(), veskaro::standard_stream) !=
            positional.end()) {
            throw UsageError{"使用 -d 时不能从标准输入读取图片"};
        }
        veskaro::IconSetJob set{{},    veskaro::path_from_utf8(*output_folder),
                                sizes, options,
                                force, pictures_at_once.value_or(0)};
        for (const std::string& picture : positional) {
            set.pictures.push_back(veskaro::path_from_utf8(picture));
        }
        return set;
    }
    if (pictures_at_once) throw UsageError{"-j 只能和 -d 一起使用"};
    if (positional.size() > 2) {
        throw UsageError{"参数太多（要一次转换多张图片，请用 -d 输出文件夹）"};
    }

    veskaro::IconJob job{
        veskaro::path_from_utf8(positional[0]), {}, sizes, options, hand_drawn, force};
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

// "已生成 NAME：16×16、32×32…，共 N 字节".
std::string made_line(const std::filesystem::path& output, std::span<const veskaro::IconSize> sizes,
                      std::uint64_t bytes) {
    return "已生成 " + shown(veskaro::path_to_utf8(output)) + "：" +
           veskaro::sizes_text(sizes, "、") + "，共 " + std::to_string(bytes) + " 字节";
}

constexpr const char* force_hint = "（确实要替换它，请加上 --force）";

int run_job(const veskaro::IconJob& job) {
    // Standard output carries the icon alone, so the summary goes to standard error then.
    const bool to_output = job.output == veskaro::standard_stream;
    std::ostream& summary = to_output ? std::cerr : std::cout;
    try {
        const veskaro::IconReport report = veskaro::run_icon_job(job);
        for (const std::string& note : report.notes) summary << note << "\n";
        if (to_output) {
            summary << "已把图标写到标准输出：" << veskaro::sizes_text(job.sizes, "、") << "，共 "
                    << report.bytes_written << " 字节\n";
        } else {
            summary << made_line(job.output, job.sizes, report.bytes_written) << "\n";
        }
        return 0;
    } catch (const veskaro::IconError& error) {
        std::cerr << error.what() << "\n";
        if (error.kind() == veskaro::IconError::Kind::output_not_an_icon) {
            std::cerr << force_hint << "\n";
        }
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
    }
    return exit_failure;
}

int run_set(const veskaro::IconSetJob& set) {
    // One line per picture as it ends, whole: the workers take turns.
    std::mutex lines;
    std::size_t made = 0, failed = 0;
    bool not_icons = false;
    const veskaro::IconSetEvents events{
        .started = {},
        .finished =
            [&](std::size_t, const veskaro::IconSetOutcome& outcome) {
                const std::lock_guard lock(lines);
                if (outcome.state == veskaro::IconSetOutcome::State::made) {
                    ++made;
                    std::cout << made_line(outcome.output, set.sizes, outcome.report.bytes_written)
                              << std::endl;
                } else {
                    ++failed;
                    not_icons = not_icons || outcome.failure->kind() ==
                                                 veskaro::IconError::Kind::output_not_an_icon;
                    std::cout << std::flush;
                    std::cerr << outcome.failure->what() << std::endl;
                }
            },
    };
    try {
        veskaro::run_icon_set(set, events);
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return exit_failure;
    }
    if (failed == 0) {
        std::cout << "共 " << made << " 张图片，都已生成图标\n";
        return 0;
    }
    std::cerr << "共 " << made + failed << " 张图片：" << made << " 张已生成图标，" << failed
              << " 张失败\n";
    if (not_icons) std::cerr << force_hint << "\n";
    return exit_failure;
}

int run(const std::vector<std::string>& args) {
    std::optional<Request> request;
    try {
        request = parse_arguments(args);
    } catch (const UsageError& error) {
        std::cerr << "veskaro-cli：" << error.message << "\n"
                  << synopsis << "\n详见 veskaro-cli --help\n";
        return exit_usage;
    }
    if (!request) return 0;
    if (const auto* job = std::get_if<veskaro::IconJob>(&*request)) return run_job(*job);
    return run_set(std::get<veskaro::IconSetJob>(*request));
}

}  // namespace

int main(int argc, char** argv) {
    veskaro::end_with_message_on_terminate();
    const veskaro::ConsoleStreams console;
    return run(veskaro::utf8_arguments(argc, argv));
}
