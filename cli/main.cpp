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
#include "icon/icon_job.h"
#include "icon/icon_set.h"
#include "icon/last_resort.h"
#include "icon/naming.h"
#include "icon/request.h"
#include "icon/size_sets.h"
#include "icon/sources/formats.h"
#include "icon/svg_helper.h"

namespace {

// Scripts depend on these values, and the end of the help text spells them out, so the two must
// change together.
constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

// The most pictures -j makes at once: far more than any machine's cores, and still a bounded
// number of threads.
constexpr unsigned max_pictures_at_once = 256;

// Shown at the top of the help and again after each usage error.
constexpr const char* synopsis =
    "用法：veskaro-cli 源图片 [输出文件] [选项]\n"
    "      veskaro-cli -d 输出文件夹 图片... [选项]";

// The sizes of a set as the help lists them: "16,32,48,64,128".
std::string size_list(std::span<const veskaro::IconSize> sizes) {
    // Only widths are listed, which describes a size fully as long as it is square.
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
           "  -j, --jobs 数量   和 -d 一起使用：最多同时处理的图片数，默认为处理器的核数（本机 " +
           std::to_string(std::max(1u, std::thread::hardware_concurrency())) +
           "）；\n"
           "                    内存不够同时处理这么多时，少处理几张\n"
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

// Thrown while arguments are parsed and caught in run, which prints the message with the synopsis
// and returns exit_usage. It does not derive from std::exception, so a handler for that type would
// not catch it.
struct UsageError {
    std::string message;
};

// The options the help names, as it names them ("-d", "--output-dir", "--pad"...): the help is
// the one list of options, each on a line of its own that begins "  -", so what a mistyped option
// is matched against is what the user can read there.
std::vector<std::string> known_options() {
    std::vector<std::string> options;
    const std::string help = usage_text();
    for (std::size_t line = 0; line < help.size();) {
        const std::size_t end = std::min(help.find('\n', line), help.size());
        std::string_view rest = std::string_view(help).substr(line, end - line);
        line = end + 1;
        if (!rest.starts_with("  -")) continue;
        rest.remove_prefix(2);
        // "-d, --output-dir 文件夹": names separated by ", ", up to the first blank after one.
        while (rest.starts_with("-")) {
            const std::size_t name_end = std::min(rest.find_first_of(", "), rest.size());
            options.emplace_back(rest.substr(0, name_end));
            rest.remove_prefix(name_end);
            if (!rest.starts_with(", ")) break;
            rest.remove_prefix(2);
        }
    }
    return options;
}

// How many letters must be inserted, removed, replaced or swapped with a neighbour to make `a`
// into `b`, ASCII letters compared regardless of case.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    const auto same = [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    };
    // Three rows of the table: two back, the last, and the one being filled.
    std::vector<std::size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) last[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            row[j] = std::min(
                {last[j] + 1, row[j - 1] + 1, last[j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
            if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1])) {
                row[j] = std::min(row[j], before[j - 2] + 1);
            }
        }
        std::swap(before, last);
        std::swap(last, row);
    }
    return last[b.size()];
}

// The known option an unknown one was most likely meant to be, or none when none is close: the
// name alone is compared (without its dashes and any "=value"), a short one must match exactly,
// and one of up to five letters may be one edit away, a longer one two. A name that starts one
// long option alone ("--out") is taken as that option too. Two options equally close give none.
std::optional<std::string> nearest_option(std::string_view typed) {
    const auto name_of = [](std::string_view option) {
        option = option.substr(0, option.find('='));
        while (option.starts_with("-")) option.remove_prefix(1);
        return option;
    };
    const std::string_view name = name_of(typed);
    if (name.empty()) return std::nullopt;
    std::optional<std::string> nearest, started;
    std::size_t nearest_distance = std::string_view::npos;
    bool tied = false, started_by_others = false;
    for (const std::string& option : known_options()) {
        const std::string_view known = name_of(option);
        const std::size_t allowed = known.size() <= 2 ? 0 : known.size() <= 5 ? 1 : 2;
        const std::size_t distance = edit_distance(name, known);
        if (distance <= allowed) {
            if (distance < nearest_distance) {
                nearest = option;
                nearest_distance = distance;
                tied = false;
            } else if (distance == nearest_distance) {
                tied = true;
            }
        }
        if (name.size() >= 3 && known.size() > name.size() &&
            edit_distance(name, known.substr(0, name.size())) == 0) {
            started_by_others = started.has_value();
            started = option;
        }
    }
    if (nearest && !tied) return nearest;
    if (!nearest && started && !started_by_others) return started;
    return std::nullopt;
}

// A name from the command line as messages show it.
std::string shown(std::string_view text) { return veskaro::escape_control_characters(text); }

// An unsigned number that fills `text` whole, or none.
std::optional<unsigned> whole_number(std::string_view text) {
    unsigned value = 0;
    // from_chars skips no blanks and accepts no sign for an unsigned value. “16px” reads as 16 but
    // stops at the p, so the end check refuses it; a number too large for unsigned comes back as
    // an error.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// A set's name, or square sizes separated by commas (blanks around them allowed). Whether an
// icon may hold them is the request check's to say.
std::vector<veskaro::IconSize> parse_sizes(std::string_view list) {
    if (const auto set = veskaro::size_set_named(veskaro::trim_white_space(list))) {
        return {set->sizes.begin(), set->sizes.end()};
    }
    std::vector<veskaro::IconSize> sizes;
    while (true) {
        const std::size_t comma = list.find(',');
        const std::string item = veskaro::trim_white_space(list.substr(0, comma));
        const std::optional<unsigned> value = whole_number(item);
        if (!value) {
            std::string sets;
            for (const veskaro::SizeSet& set : veskaro::size_sets()) {
                sets += (sets.empty() ? "" : "、") + std::string(set.name);
            }
            throw UsageError{"尺寸“" + shown(item) + "”无效：每个尺寸必须是 1 到 " +
                             std::to_string(veskaro::max_icon_side) + " 的整数，或者是 " + sets +
                             " 之一"};
        }
        sizes.push_back({*value, *value});
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return sizes;
}

// "16=logo-16.png".
veskaro::HandDrawnSize parse_picture_for(std::string_view value) {
    // Splits at the first equals sign, so the path may contain others: “16=a=b.png” means size 16
    // and the file “a=b.png”. The side's range is not checked here; parse_arguments later requires
    // it to be one of the chosen sizes.
    const std::size_t equals = value.find('=');
    const std::optional<unsigned> side =
        whole_number(equals == std::string_view::npos ? value : value.substr(0, equals));
    // The last test runs only when an equals sign was found, so adding 1 cannot wrap npos around
    // to 0. It refuses “16=”, which names no picture.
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
            const std::optional<std::string> meant = nearest_option(arg);
            throw UsageError{"未知选项“" + shown(arg) + "”" +
                             (meant ? "，是不是要用 " + *meant + "？" : "")};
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

// "已生成 NAME：16×16、32×32…，共 N 字节", the part before N and the part after it.
std::string made_line_start(const std::filesystem::path& output,
                            std::span<const veskaro::IconSize> sizes) {
    return "已生成 " + shown(veskaro::path_to_utf8(output)) + "：" +
           veskaro::sizes_text(sizes, "、") + "，共 ";
}
constexpr const char* made_line_end = " 字节";

// Memory ran out before any picture of a set started.
constexpr const char* set_out_of_memory = "内存不足，无法开始生成这组图标";

// Kept apart from the error itself, so that a set can print it once at the end however many
// pictures were refused for this reason.
constexpr const char* force_hint = "（确实要替换它，请加上 --force）";

// What the user should know of an icon that was made, a line "注意：…" each on standard error;
// `named` names the picture of a set the notes are about ("NAME："), and is empty for one icon
// alone.
void write_notes(const std::vector<veskaro::IconNote>& notes, const std::string& named) {
    std::cout << std::flush;
    for (const veskaro::IconNote& note : notes) {
        std::cerr << "注意：" << named << note.text
                  << (note.kind == veskaro::IconNote::Kind::stretched
                          ? "（要保持原图比例，请加上 --pad）"
                          : "")
                  << "\n";
    }
}

bool is_folder(const std::filesystem::path& path) {
    std::error_code error;
    return path != veskaro::standard_stream && std::filesystem::is_directory(path, error);
}

// Tells why `job` was refused or failed, with a hint where the command line has one.
void report_failure(const veskaro::IconJob& job, const veskaro::IconError& error) {
    std::cerr << error.what() << "\n";
    if (error.kind() == veskaro::IconError::Kind::output_not_an_icon) {
        std::cerr << force_hint << "\n";
    }
    // Many pictures, or a folder of icons, are what -d is for.
    if (is_folder(job.source)) {
        std::cerr << "（要一次转换文件夹里的图片，请用 -d 并列出图片：veskaro-cli -d "
                     "输出文件夹 图片...）\n";
    } else if (is_folder(job.output)) {
        std::cerr << "（要把图标写进这个文件夹，请用 -d：veskaro-cli -d 文件夹 源图片）\n";
    }
}

int run_job(const veskaro::IconJob& job) {
    // Standard output carries the icon alone, so the summary goes to standard error then.
    const bool to_output = job.output == veskaro::standard_stream;
    std::ostream& summary = to_output ? std::cerr : std::cout;
    try {
        const veskaro::IconReport report = veskaro::run_icon_job(job);
        if (to_output) {
            summary << "已把图标写到标准输出：" << veskaro::sizes_text(job.sizes, "、") << "，共 "
                    << report.bytes_written << " 字节\n";
        } else {
            summary << made_line_start(job.output, job.sizes) << report.bytes_written
                    << made_line_end << "\n";
        }
        write_notes(report.notes, {});
        return 0;
    } catch (const veskaro::IconError& error) {
        report_failure(job, error);
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
    }
    return exit_failure;
}

int run_set(const veskaro::IconSetJob& set) {
    // One line per picture as it ends, whole: the workers take turns. Each line is written from
    // text made before the set starts (a failure's sentence comes made), so that one is never
    // lost, nor replaced by a bare exception, where memory runs short.
    std::mutex lines;
    std::size_t made = 0, failed = 0;
    bool not_icons = false, folders = false;
    // For each picture, its line's start when made, and how its notes name it.
    std::vector<std::string> made_starts, note_names;
    try {
        made_starts.reserve(set.pictures.size());
        note_names.reserve(set.pictures.size());
        for (const std::filesystem::path& picture : set.pictures) {
            made_starts.push_back(
                made_line_start(veskaro::icon_output_for(picture, set.output_folder), set.sizes));
            note_names.push_back(shown(veskaro::path_to_utf8(picture)) + "：");
        }
    } catch (const std::bad_alloc&) {
        std::cerr << set_out_of_memory << "\n";
        return exit_failure;
    }
    const veskaro::IconSetEvents events{
        .started = {},
        .finished =
            [&](std::size_t picture, const veskaro::IconSetOutcome& outcome) {
                const std::lock_guard lock(lines);
                if (outcome.state == veskaro::IconSetOutcome::State::made) {
                    ++made;
                    std::cout << made_starts[picture] << outcome.report.bytes_written
                              << made_line_end << std::endl;
                    write_notes(outcome.report.notes, note_names[picture]);
                } else {
                    ++failed;
                    folders = folders || is_folder(outcome.picture);
                    not_icons = not_icons || outcome.failure->kind() ==
                                                 veskaro::IconError::Kind::output_not_an_icon;
                    std::cout << std::flush;
                    std::cerr << outcome.failure->what() << std::endl;
                }
            },
    };
    try {
        veskaro::run_icon_set(set, events);
    } catch (const std::bad_alloc&) {
        std::cerr << set_out_of_memory << "\n";
        return exit_failure;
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
    if (folders)
        std::cerr << "（-d 要的是图片，不是文件夹：请列出文件夹里的图片，例如 文件夹/*.png）\n";
    return exit_failure;
}

int usage_error(const std::string& message) {
    std::cerr << "veskaro-cli：" << message << "\n" << synopsis << "\n详见 veskaro-cli --help\n";
    return exit_usage;
}

int run(const std::vector<std::string>& args) {
    std::optional<Request> request;
    try {
        request = parse_arguments(args);
    } catch (const UsageError& error) {
        return usage_error(error.message);
    }
    if (!request) return 0;
    // The request is judged before any work, by the rules the window keeps too: a request no job
    // can run is a usage error; any other refusal is told as the job's own failure would be.
    using Kind = veskaro::IconError::Kind;
    if (const auto* job = std::get_if<veskaro::IconJob>(&*request)) {
        if (const std::optional<veskaro::IconError> refusal = veskaro::check_icon_job(*job)) {
            if (refusal->kind() == Kind::usage) return usage_error(refusal->what());
            report_failure(*job, *refusal);
            return exit_failure;
        }
        return run_job(*job);
    }
    const auto& set = std::get<veskaro::IconSetJob>(*request);
    if (const std::optional<veskaro::IconError> refusal = veskaro::check_icon_set(set)) {
        if (refusal->kind() == Kind::usage) return usage_error(refusal->what());
        std::cerr << refusal->what() << "\n";
        return exit_failure;
    }
    return run_set(set);
}

}  // namespace

int main(int argc, char** argv) {
    // Comes first so that it also covers the setting up of the console and the reading of the
    // arguments.
    veskaro::end_with_message_on_terminate();
    // Must be a named object: a temporary would end with its own statement, and the streams would
    // be back to normal before run writes anything. It is destroyed after run has returned, when
    // its last output is flushed.
    const veskaro::ConsoleStreams console;
    return run(veskaro::utf8_arguments(argc, argv));
}
