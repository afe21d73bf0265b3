/*
 * Builds the Chinese sentence a user reads for each failure or note, and gives each failure the
 * kind by which it is classed. A failure is made in two steps: one function returns a Cause (a
 * kind and a clause), then a wrapper such as reading_failure or writing_failure puts the file's
 * name before the clause and returns the IconError. Wrappers paste a cause's text as it is, so
 * text from outside must be escaped while the cause is made. Notes come back as plain strings,
 * because the work goes on after them. No changing state is kept, so calls may come in any order;
 * throwing is left to the callers.
 */
#include "icon/messages.h"

#include <cerrno>

#include "icon/limits.h"
#include "icon/naming.h"
#include "icon/platform/platform.h"
#include "icon/size_sets.h"
#include "icon/svg_protocol.h"

namespace veskaro {
namespace {

// The list goes in without escaping, so it must be the program's own wording and not words taken
// from a file. It brings its own full-width parentheses, so callers append it straight to a
// sentence.
std::string readable_list(std::string_view readable_formats) {
    return "（能读取的格式：" + std::string(readable_formats) + "）";
}

// A name as messages show it: quoted, with control characters escaped so that a name cannot
// move the terminal's cursor, set its title or break a line.
std::string shown_name(const std::string& name) {
    return "“" + escape_control_characters(name) + "”";
}

std::string shown_name(const std::filesystem::path& path) {
    // UTF-8 is asked for by name: on Windows path::string() converts to a narrow code page that
    // cannot hold every file name. u8string() yields char8_t, from which a std::string cannot be
    // built directly, hence the copy through iterators.
    const std::u8string text = path.u8string();
    return shown_name(std::string(text.begin(), text.end()));
}

// A library's words without the blanks and line breaks around them: libxml2, for one, ends its
// messages with a line feed, which would break the closing parenthesis onto a line of its own.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    // "\n bad tag \n" has its first other character at 2 and its last at 8, so 8 - 2 + 1 = 7
    // characters remain: "bad tag". The result is a view into the caller's text and must not
    // outlive it.
    const std::size_t first = text.find_first_not_of(blanks);
    // Text made of blanks alone becomes empty, which lets detail leave out its parentheses.
    // Without this return, substr would be given npos as its start and throw std::out_of_range.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The condition is a portable std::errc, so comparing it with an error_code goes through the
// error's category. A code in the system's own numbering therefore matches as well wherever the
// standard library maps it to that condition.
struct CommonCause {
    std::errc condition;
    const char* text;
};

using Kind = IconError::Kind;

// The family of `cause`, or `context`'s for a cause that has none of its own.
Kind family_or(const Cause& cause, Kind context) {
    // A cause from system_cause has Kind::other, so "permission denied" becomes source_unreadable
    // through reading_failure and writing_failed through writing_failure. A cause with a kind of
    // its own, such as out_of_memory, keeps it through both.
    return cause.kind == Kind::other ? context : cause.kind;
}

// The causes a user meets most, in words; the system's own text for the rest.
constexpr CommonCause common_causes[] = {
    {std::errc::permission_denied, "没有访问权限"},
    {std::errc::operation_not_permitted, "没有访问权限"},
    {std::errc::no_such_file_or_directory, "文件或文件夹不存在"},
    {std::errc::no_space_on_device, "磁盘已满"},
    {std::errc::filename_too_long, "文件名太长"},
    {std::errc::read_only_file_system, "文件系统是只读的"},
    {std::errc::is_a_directory, "这是一个文件夹"},
    {std::errc::not_a_directory, "路径中有一项不是文件夹"},
    {std::errc::file_too_large, "文件超出了系统允许的大小"},
    {std::errc::device_or_resource_busy, "文件正被其他程序使用"},
    {std::errc::too_many_symbolic_link_levels, "符号链接的层数太多"},
    {std::errc::broken_pipe, "读取的一方已经关闭"},
    {std::errc::too_many_files_open, "同时打开的文件太多，超出了系统给本程序的上限"},
    {std::errc::too_many_files_open_in_system, "系统中同时打开的文件太多"},
    {std::errc::resource_unavailable_try_again, "系统资源暂时不足"},
};

}  // namespace

// The name is a string rather than a path, so a source that is no file can be named too, as with
// the words of standard_input_name.
IconError reading_failure(const std::string& source_name, const Cause& cause) {
    return IconError("无法读取图片文件" + shown_name(source_name) + "：" + cause.text,
                     family_or(cause, Kind::source_unreadable));
}

std::string standard_input_name() { return "标准输入"; }

Cause empty_file_cause() { return {Kind::source_damaged, "文件是空的"}; }

Cause missing_file_cause() { return {Kind::source_missing, "文件不存在"}; }

Cause folder_not_file_cause() { return {Kind::source_unreadable, "这是一个文件夹，不是文件"}; }

Cause not_a_file_cause() {
    return {Kind::source_unreadable, "这不是普通文件（而是管道、设备之类），不能作为图片读取"};
}

// The kind stays other because the same name can be refused on either side: the wrapper then files
// it under reading or writing.
Cause reserved_name_cause() {
    return {Kind::other,
            "Windows把这个名字留给设备（如 NUL、AUX、COM1），或者会去掉名字末尾的点或空格，"
            "它不能用作文件名；请换一个名字"};
}

Cause endless_source_cause() {
    // The shift turns bytes into GiB: 2 << 30 gives "2". It drops any remainder, so a bound that
    // is not a whole number of GiB would be shown too low.
    return {Kind::source_too_large,
            "数据太多（超过 " + std::to_string(limits::unsized_source_bytes >> 30) + " GiB）"};
}

std::string pixels_text(std::uint64_t width, std::uint64_t height) {
    return std::to_string(width) + "×" + std::to_string(height) + " 像素";
}

namespace {

// A library's words in parentheses, after the Chinese cause they explain; nothing when there are
// none. They come from outside the program (a document's own text can be in them), so control,
// C1 and bidi characters are escaped: a carriage return could otherwise overwrite the message
// with a forged line, an escape sequence retitle the terminal.
std::string detail(std::string_view library_text) {
    // Trimming comes first for two reasons: text of blanks alone must count as none, and a line
    // feed at the end would otherwise be escaped and shown inside the parentheses.
    library_text = trimmed(library_text);
    return library_text.empty() ? std::string()
                                : "（" + escape_control_characters(library_text) + "）";
}

}  // namespace

Cause damaged_cause(std::string_view format, std::string_view library_text) {
    return {Kind::source_damaged,
            std::string(format) + "数据已损坏或不完整" + detail(library_text)};
}

// This and the next two causes pass the program's own words where a library's would go, so they
// read the same way: for "PNG" the result is "PNG数据已损坏或不完整（图像数据提前结束）".
Cause ended_early_cause(std::string_view format) {
    return damaged_cause(format, "图像数据提前结束");
}

Cause no_image_cause(std::string_view format) { return damaged_cause(format, "文件中没有图像"); }

Cause empty_picture_cause(std::string_view format) {
    return damaged_cause(format, "图像的宽或高为0");
}

// Classed as damaged rather than too large: the size is merely what the header claims, and the
// data could not fill it.
Cause implausible_cause(std::string_view format, std::uint64_t width, std::uint64_t height) {
    return {Kind::source_damaged, std::string(format) + "数据不完整：文件头声明 " +
                                      pixels_text(width, height) + "，但文件中的图像数据远远不够"};
}

Cause longer_than_picture_cause(std::string_view format, std::uint64_t most_bytes) {
    // Rounds up, so the figure shown is not below the real bound; MB here means 2^20 bytes. For
    // 100 bytes of PNG rows, png_most_picture_bytes gives 200 bytes over 65 MB, which is shown as
    // 66.
    return {Kind::source_damaged, "文件比其中的图片长得多：按" + std::string(format) +
                                      "文件头声明的尺寸，图像数据最多占 " +
                                      std::to_string((most_bytes + (1 << 20) - 1) >> 20) +
                                      " MB，文件却远不止于此；文件可能已损坏，或混入了其他数据"};
}

// Speaks of memory, not of a side or of the amount of work, which side_too_long_cause and
// too_much_work_cause cover. It therefore suits a picture whose sides are within bounds but which
// must be held whole.
Cause too_large_cause(std::uint64_t width, std::uint64_t height) {
    return {Kind::source_too_large,
            "图片太大（" + pixels_text(width, height) + "），所需内存超出了本程序的上限"};
}

namespace {

// With `padded`, width and height must be the sides after padding. A 70000×10 picture padded to a
// square is reported as 70000×70000, and without the opening words its owner would not recognise
// that size.
std::string too_large_prefix(std::uint64_t width, std::uint64_t height, bool padded) {
    return std::string(padded ? "补成正方形后" : "") + "图片太大（" + pixels_text(width, height) +
           "）";
}

}  // namespace

Cause side_too_long_cause(std::uint64_t width, std::uint64_t height, bool padded) {
    return {Kind::source_too_large, too_large_prefix(width, height, padded) +
                                        "：宽和高都不能超过 " + std::to_string(limits::max_side) +
                                        " 像素"};
}

Cause too_much_work_cause(std::uint64_t width, std::uint64_t height, bool padded) {
    return {Kind::source_too_large,
            too_large_prefix(width, height, padded) +
                "，超过了本程序能处理的上限；请导出较小的尺寸，或直接使用SVG"};
}

// The text says "at least" because a picture is refused as soon as its scans reach the bound:
// `scans` is the number seen by then, and the file may hold more.
Cause too_many_scans_cause(std::uint64_t scans) {
    return {Kind::source_too_large,
            "JPEG文件的扫描次数太多（至少 " + std::to_string(scans) +
                " 次），处理它会耗时过长；请另存为非渐进式JPEG，或导出较小的尺寸"};
}

Cause unsupported_kind_cause(std::string_view kind, std::string_view readable_formats) {
    return {Kind::source_not_supported, "这是" + std::string(kind) + "，本程序不能读取这一种" +
                                            readable_list(readable_formats)};
}

// on_memory_failure calls this in its catch clauses, after the failed work has been unwound and
// its destructors have released what they held. The text needs a small allocation of its own;
// should that fail too, another std::bad_alloc leaves from here.
Cause out_of_memory_cause() { return {Kind::out_of_memory, "内存不足，无法处理这张图片"}; }

Cause apple_cgbi_cause() {
    return {Kind::source_not_supported,
            "这是苹果iOS专用的PNG变体（CgBI），不是标准PNG，无法读取；"
            "请先用其他程序把它另存为标准PNG"};
}

Cause vector_not_raster_cause() {
    return {Kind::source_not_supported, "这是矢量图，不能直接解码为像素"};
}

// For a format the program knows but this build has no reader for, unlike unsupported_kind_cause,
// which names a kind the program does not read at all.
Cause not_built_cause(std::string_view format, std::string_view readable_formats) {
    return {Kind::source_not_supported, "这是" + std::string(format) + "图片，但此版本不支持读取" +
                                            std::string(format) + readable_list(readable_formats)};
}

Cause cursor_cause(std::string_view readable_formats) {
    return {Kind::source_not_supported,
            "这是Windows光标文件（CUR），不是图标：本程序不读取光标，请先把它另存为图标（ICO）或图"
            "片" +
                readable_list(readable_formats)};
}

Cause not_readable_cause(std::string_view description, std::string_view readable_formats) {
    // An empty description means that the file was not recognised. It needs a sentence of its own,
    // since the one below would have nothing after "这是".
    if (description.empty()) {
        return {Kind::source_not_supported,
                "无法识别的文件格式，不是本程序能读取的图片" + readable_list(readable_formats)};
    }
    return {Kind::source_not_supported, "这是" + std::string(description) +
                                            "，本程序不能读取这种格式" +
                                            readable_list(readable_formats)};
}

namespace {

// Opens the failures of a helper that was started but did not finish properly. The kind separates
// two groups: svg_not_drawn where drawing the document ran into a limit, a crash or a forbidden
// call, and svg_helper_failed where the helper's reply, exit or isolation is at fault.
std::string unsafe_svg(const std::string& why) { return "这个SVG无法安全绘制：" + why; }

// The number is a plain integer, so this table needs no libxml2 header. Each row must keep
// libxml2's own value, since svg_syntax_error_cause looks rows up by it.
struct SyntaxFault {
    std::uint32_t number;  // libxml2's xmlParserErrors
    const char* text;
};

// The faults a hand-edited or cut-off document shows most, in words; the rest are named as a
// fault of XML syntax, with libxml2's words after.
constexpr SyntaxFault syntax_faults[] = {
    {4, "文档是空的"},                      // XML_ERR_DOCUMENT_EMPTY
    {5, "根元素结束后还有多余的内容"},      // XML_ERR_DOCUMENT_END
    {6, "字符引用无效"},                    // XML_ERR_INVALID_HEX_CHARREF
    {7, "字符引用无效"},                    // XML_ERR_INVALID_DEC_CHARREF
    {8, "字符引用无效"},                    // XML_ERR_INVALID_CHARREF
    {9, "含有XML不允许的字符"},             // XML_ERR_INVALID_CHAR
    {23, "实体引用缺少结尾的“;”"},          // XML_ERR_ENTITYREF_SEMICOL_MISSING
    {26, "使用了没有声明的实体"},           // XML_ERR_UNDECLARED_ENTITY
    {27, "使用了没有声明的实体"},           // XML_WAR_UNDECLARED_ENTITY
    {31, "不支持文档声明的字符编码"},       // XML_ERR_UNKNOWN_ENCODING
    {32, "不支持文档声明的字符编码"},       // XML_ERR_UNSUPPORTED_ENCODING
    {38, "属性值中不能有“<”"},              // XML_ERR_LT_IN_ATTRIBUTE
    {39, "属性值缺少引号"},                 // XML_ERR_ATTRIBUTE_NOT_STARTED
    {40, "属性值没有结束"},                 // XML_ERR_ATTRIBUTE_NOT_FINISHED
    {41, "属性缺少值"},                     // XML_ERR_ATTRIBUTE_WITHOUT_VALUE
    {42, "同一个属性写了两次"},             // XML_ERR_ATTRIBUTE_REDEFINED
    {45, "注释没有结束"},                   // XML_ERR_COMMENT_NOT_FINISHED
    {61, "文档类型声明没有结束"},           // XML_ERR_DOCTYPE_NOT_FINISHED
    {63, "CDATA段没有结束"},                // XML_ERR_CDATA_NOT_FINISHED
    {68, "“<”后面缺少元素名"},              // XML_ERR_NAME_REQUIRED
    {73, "标签缺少结尾的“>”"},              // XML_ERR_GT_REQUIRED
    {75, "属性名后面缺少“=”"},              // XML_ERR_EQUAL_REQUIRED
    {76, "结束标签与开始标签不一致"},       // XML_ERR_TAG_NAME_MISMATCH
    {77, "文档在元素结束之前就结束了"},     // XML_ERR_TAG_NOT_FINISHED
    {81, "文字不是文档声明的字符编码"},     // XML_ERR_INVALID_ENCODING
    {86, "根元素结束后还有多余的内容"},     // XML_ERR_EXTRA_CONTENT
    {89, "实体循环引用了自己"},             // XML_ERR_ENTITY_LOOP
    {201, "使用了没有声明的命名空间前缀"},  // XML_NS_ERR_UNDEFINED_NAMESPACE
};

}  // namespace

Cause svg_too_large_cause() {
    return {Kind::source_too_large, "SVG文档太大（超过 " +
                                        std::to_string(limits::svg_document_bytes >> 20) +
                                        " MB），无法读取"};
}

Cause svg_nothing_to_draw_cause() {
    return {Kind::source_damaged, "SVG的宽或高为0，没有可以绘制的内容"};
}

Cause svg_syntax_error_cause(std::uint32_t line, std::uint32_t column, std::uint32_t syntax_error,
                             std::string_view library_text) {
    std::string fault = "有XML语法错误";
    // A number that is not in the table leaves the general words set above, and the library's text
    // then has to explain the fault. Each number stands in one row, so running on after a match
    // changes nothing.
    for (const SyntaxFault& known : syntax_faults) {
        if (known.number == syntax_error) fault = known.text;
    }
    std::string place;
    if (line != 0) {
        place = "第 " + std::to_string(line) + " 行";
        if (column != 0) place += "第 " + std::to_string(column) + " 列";
        place += "，";
    }
    return {Kind::source_damaged, "SVG数据已损坏或不完整：" + place + fault + detail(library_text)};
}

Cause svg_drawing_failed_cause(std::string_view library_text) {
    return {Kind::svg_not_drawn, "SVG文档绘制失败" + detail(library_text)};
}

Cause svg_helper_missing_cause(const std::filesystem::path& helper) {
    // An empty path means that no place for the helper is known. The helper's bare name is shown
    // instead, since the quotes would otherwise enclose nothing.
    return {
        Kind::svg_helper_failed,
        "找不到绘制SVG的辅助程序" +
            shown_name(helper.empty() ? std::filesystem::path(svg_protocol::helper_name) : helper) +
            "，无法读取SVG文档；请重新安装本程序"};
}

Cause svg_helper_not_started_cause(const std::filesystem::path& helper,
                                   const std::error_code& error) {
    // Has to come before the other cases: system_cause also knows resource_unavailable_try_again
    // and would give it general words, and the kind would then blame the helper instead of memory.
    if (error == std::errc::not_enough_memory ||
        error == std::errc::resource_unavailable_try_again) {
        return {Kind::out_of_memory, "内存不足，无法启动绘制SVG的辅助程序"};
    }
    // Reinstalling helps only a helper that is broken itself; a limit of the system's (open
    // files, processes) is not mended by it.
    std::string why;
    // Tested here although system_cause has words for it, because those would say neither that the
    // file system may forbid running programs nor that reinstalling can help.
    if (error == std::errc::permission_denied) {
        why = "没有运行它的权限，或者它所在的文件系统不允许运行程序；请重新安装本程序";
    } else if (error == std::errc::executable_format_error) {
        why = "它不是这台计算机能运行的程序；请重新安装本程序";
    } else {
        // Takes the text alone. The kind that system_cause gives is dropped, since the return
        // below sets svg_helper_failed for whatever reason is left.
        why = system_cause(error).text;
    }
    return {Kind::svg_helper_failed, "无法启动绘制SVG的辅助程序" + shown_name(helper) + "：" + why};
}

// `out_of_memory` changes the kind and the opening words together, so a library that could not be
// loaded for want of memory is not reported as a broken helper. The loader's words follow in both
// cases.
Cause svg_helper_not_loaded_cause(std::string_view loader_text, bool out_of_memory) {
    return {out_of_memory ? Kind::out_of_memory : Kind::svg_helper_failed,
            std::string(out_of_memory ? "内存不足，" : "") +
                "无法启动绘制SVG的辅助程序：它需要的库无法加载" + detail(loader_text)};
}

Cause svg_helper_version_cause() {
    return {Kind::svg_helper_failed,
            "绘制SVG的辅助程序与本程序的版本不一致，无法读取SVG文档；请重新安装本程序"};
}

Cause svg_broken_reply_cause(SvgReplyFault fault) {
    std::string what;
    // There is no default, so a compiler that checks switches over enumerations can point here
    // when SvgReplyFault gains a value. Such a value would otherwise leave `what` empty and the
    // parentheses with nothing in them.
    switch (fault) {
        case SvgReplyFault::size:
            what = "文档的宽或高不是正的有限数";
            break;
        case SvgReplyFault::text_too_long:
            what = "说明文字超过了 " + std::to_string(svg_protocol::max_text_bytes) + " 字节";
            break;
        case SvgReplyFault::unknown_status:
            what = "结果的种类无法识别";
            break;
    }
    return {Kind::svg_helper_failed, unsafe_svg("绘制程序的回答不合规定（" + what + "）")};
}

// The limit comes from the caller, who must pass the one actually applied. With
// limits::svg_address_space_bytes, 1 << 30 bytes are shown as 1024 MB.
Cause svg_memory_limit_cause(std::uint64_t limit_bytes) {
    return {Kind::svg_not_drawn,
            unsafe_svg("内存不足（绘制最多可用 " + std::to_string(limit_bytes >> 20) + " MB）")};
}

Cause svg_time_limit_cause(std::uint32_t seconds) {
    return {Kind::svg_not_drawn, unsafe_svg("绘制超过了 " + std::to_string(seconds) + " 秒的时限")};
}

// The limits for clock time and processor time are both 20 seconds, so the wording alone tells the
// user which of them ran out.
Cause svg_processor_limit_cause(std::uint32_t seconds) {
    return {Kind::svg_not_drawn,
            unsafe_svg("绘制用掉的处理器时间超过了 " + std::to_string(seconds) + " 秒的上限")};
}

// The name is inserted without the escaping that detail does, so it must be a fixed signal name
// and not text received from the helper.
Cause svg_crash_cause(std::string_view signal_name) {
    return {Kind::svg_not_drawn, unsafe_svg("SVG绘制库崩溃了（" + std::string(signal_name) + "）")};
}

Cause svg_helper_exit_cause(int exit_code) {
    return {Kind::svg_helper_failed,
            unsafe_svg("绘制程序意外退出（退出码 " + std::to_string(exit_code) + "）")};
}

Cause svg_sandbox_failed_cause(std::string_view helper_text) {
    return {Kind::svg_helper_failed,
            unsafe_svg("绘制程序无法在系统提供的隔离环境中运行" + detail(helper_text))};
}

Cause svg_call_not_allowed_cause(std::string_view helper_text) {
    return {Kind::svg_not_drawn,
            unsafe_svg("SVG绘制库做了隔离环境禁止的事（调用了不允许的系统功能），已被终止" +
                       detail(helper_text))};
}

// A full disk, which has no kind of its own, becomes writing_failed here, while
// target_is_folder_cause keeps output_not_writable.
IconError writing_failure(const std::filesystem::path& target, const Cause& cause) {
    return IconError("无法写入图标文件" + shown_name(target) + "：" + cause.text,
                     family_or(cause, Kind::writing_failed));
}

IconError standard_output_failure(const Cause& cause) {
    return IconError("无法把图标写到标准输出：" + cause.text,
                     family_or(cause, Kind::writing_failed));
}

// Looks in the table first, then tries the disk quota, and falls back on the system's own text.
// The kind is other in each case, because an error code does not tell whether reading or writing
// failed; the wrapper supplies that.
Cause system_cause(const std::error_code& error) {
    for (const CommonCause& cause : common_causes) {
        if (error == cause.condition) return {Kind::other, cause.text};
    }
#ifdef EDQUOT
    // std::errc has no member for an exceeded quota, so the raw number is compared. The category
    // is checked with it, because the same number can mean something else in another category. The
    // macro is not part of standard C++, hence the #ifdef.
    if (error.category() == std::generic_category() && error.value() == EDQUOT) {
        return {Kind::other, "磁盘配额已用完"};
    }
#endif
    // The system's words come from outside the program and are escaped here, because the wrappers
    // no longer do it.
    return {Kind::other, escape_control_characters(platform::system_text(error))};
}

Cause target_is_folder_cause() { return {Kind::output_not_writable, "这是一个文件夹"}; }

Cause read_only_cause() { return {Kind::output_not_writable, "文件是只读的"}; }

// Uses the text of `system` but not its kind: whatever kept the new file from being made, the
// output counts as not writable.
Cause no_new_file_cause(const Cause& system) {
    return {Kind::output_not_writable, "无法在文件夹中新建文件（" + system.text + "）"};
}

Cause old_content_unreadable_cause(const Cause& system) {
    return {Kind::writing_failed, "原文件无法读取，写入失败时无法恢复（" + system.text + "）"};
}

// `failure` is what stopped the writing and `restoring` what then stopped the old content from
// being put back. They must not be swapped: a full disk as `failure` reads
// "磁盘已满；原来的内容也未能写回（…），文件已损坏".
Cause not_restored_cause(const Cause& failure, const Cause& restoring) {
    return {Kind::writing_failed,
            failure.text + "；原来的内容也未能写回（" + restoring.text + "），文件已损坏"};
}

Cause link_to_nothing_cause() {
    return {Kind::output_not_writable,
            "这是一个符号链接，它指向的文件不存在；为免在别处新建文件，不会通过它写入"};
}

namespace {

// This and the next three give a clause without a kind, because output_is_source receives the kind
// from its caller and picks one of the four.
std::string output_is_source_cause(const std::filesystem::path& source) {
    return "这就是源图片" + shown_name(source) + "本身，写入会毁掉源图片；请换一个输出文件名";
}

std::string output_is_standard_input_cause() {
    return "标准输入读的就是这个文件，写入会毁掉源图片；请换一个输出文件名";
}

std::string standard_output_is_source_cause(const std::filesystem::path& source) {
    return "标准输出就是源图片" + shown_name(source) +
           "本身，写入会毁掉源图片；请把图标写到别的文件";
}

std::string standard_output_is_standard_input_cause() {
    return "标准输出和标准输入是同一个文件，写入会毁掉源图片；请把图标写到别的文件";
}

}  // namespace

IconError output_is_source(const std::filesystem::path& source, const std::filesystem::path& output,
                           Kind kind) {
    // Compares the given path with standard_stream and opens nothing; that source and output are
    // the same file must be known before the call. The two tests, for the source and for the
    // output, select one of four sentences, so that a stream is called by its role instead of
    // being quoted like a file.
    const bool from_input = source == standard_stream;
    if (output == standard_stream) {
        return standard_output_failure({kind, from_input
                                                  ? standard_output_is_standard_input_cause()
                                                  : standard_output_is_source_cause(source)});
    }
    return writing_failure(output, {kind, from_input ? output_is_standard_input_cause()
                                                     : output_is_source_cause(source)});
}

// Keeps the first error's whole sentence and adds the second fault, so the user learns of both at
// once. The kind becomes output_is_a_source and the first one is lost.
IconError unreadable_source_as_output(const IconError& unreadable) {
    return IconError(
        std::string(unreadable.what()) + "；而且输出文件就是这个源文件本身，请换一个输出文件名",
        Kind::output_is_a_source);
}

IconError output_not_an_icon(const std::filesystem::path& output) {
    return writing_failure(output, {Kind::output_not_an_icon,
                                    "这个文件已经存在，而且不是图标文件，替换它会丢失其中的内容；"
                                    "请换一个输出文件名"});
}

// The kind is set_conflict whatever kind `cause` has, unlike in the wrappers that use family_or.
// The clause follows "不能写，" directly, so its "它" or "这个文件" refers to the output named just before.
IconError set_picture_failure(const std::filesystem::path& picture,
                              const std::filesystem::path& output, const Cause& cause) {
    return IconError("图片" + shown_name(picture) + "没有转换：图标文件" + shown_name(output) +
                         "不能写，" + cause.text,
                     Kind::set_conflict);
}

Cause output_is_picture_of_set_cause(const std::filesystem::path& picture) {
    return {Kind::set_conflict,
            "它就是同一批中的图片" + shown_name(picture) + "（通过链接），写入会毁掉那张图片"};
}

// Names both the earlier picture and its icon file, since the two output paths differ in spelling
// and a link alone makes them one file.
Cause output_of_another_in_set_cause(const std::filesystem::path& earlier,
                                     const std::filesystem::path& output) {
    return {Kind::set_conflict, "它和同一批中图片" + shown_name(earlier) + "的图标文件" +
                                    shown_name(output) + "是同一个文件（通过链接），两者不能都写"};
}

Cause same_output_in_set_cause(const std::filesystem::path& earlier) {
    return {Kind::set_conflict, "同一批中的图片" + shown_name(earlier) +
                                    "也要写成这个文件，两者不能都写；请把其中一张改名后再转换"};
}

// A cause without a kind falls to output_not_writable here, not to writing_failed as for a file:
// "permission denied" on the folder concerns the place, before any icon is written.
IconError output_folder_failure(const std::filesystem::path& folder, const Cause& cause) {
    return IconError("无法把图标写入文件夹" + shown_name(folder) + "：" + cause.text,
                     family_or(cause, Kind::output_not_writable));
}

Cause missing_folder_cause() { return {Kind::output_not_writable, "这个文件夹不存在"}; }

Cause file_not_folder_cause() { return {Kind::output_not_writable, "这是一个文件，不是文件夹"}; }

IconError size_count_refusal(std::size_t count) {
    // To be called for a count already found wrong. Anything but 0 gets the "too many" sentence,
    // even a count within max_icon_sizes.
    if (count == 0) return IconError("没有要生成的尺寸：一个图标至少要有一个尺寸", Kind::usage);
    return IconError("尺寸太多：一个图标最多 " + std::to_string(max_icon_sizes) + " 个尺寸",
                     Kind::usage);
}

IconError size_side_refusal(IconSize size) {
    // The span views the parameter itself, which is enough because sizes_text returns a string of
    // its own before this function ends.
    return IconError("尺寸 " + sizes_text(std::span(&size, 1), "") + " 无效：宽和高都必须是 1 到 " +
                         std::to_string(max_icon_side) + " 像素",
                     Kind::usage);
}

IconError repeated_size_refusal(IconSize size) {
    return IconError(
        "尺寸 " + sizes_text(std::span(&size, 1), "") + " 出现了不止一次：每个尺寸只能出现一次",
        Kind::usage);
}

// Lists all the sizes to be made, so the user can see which sizes a prepared picture could have
// served.
IconError hand_drawn_size_not_made(const std::filesystem::path& picture, IconSize size,
                                   std::span<const IconSize> sizes) {
    const std::string size_text = sizes_text(std::span(&size, 1), "");
    return IconError("为 " + size_text + " 准备的图片" + shown_name(picture) + "用不上：" +
                         size_text + " 不在要生成的尺寸（" + sizes_text(sizes, "、") + "）中",
                     Kind::usage);
}

IconError hand_drawn_twice(IconSize size, const std::filesystem::path& first,
                           const std::filesystem::path& second) {
    return IconError("为 " + sizes_text(std::span(&size, 1), "") + " 给出了不止一张图片（" +
                         shown_name(first) + "和" + shown_name(second) + "）：每个尺寸只能用一张",
                     Kind::usage);
}

// A picture smaller than its size is an error, while a larger one is scaled down and merely noted
// by hand_drawn_resampled_note. For 32×32, a 20×20 picture is refused and a 64×64 one is used.
IconError hand_drawn_too_small(const std::string& picture_name, std::uint64_t width,
                               std::uint64_t height, IconSize size) {
    return IconError("为 " + sizes_text(std::span(&size, 1), "") + " 准备的图片" +
                         shown_name(picture_name) + "只有 " + pixels_text(width, height) +
                         "，比这个尺寸小，不能使用；请给出正好 " +
                         pixels_text(size.width, size.height) + "的图片",
                     Kind::hand_drawn_too_small);
}

std::string hand_drawn_resampled_note(const std::string& picture_name, std::uint64_t width,
                                      std::uint64_t height, IconSize size) {
    return "为 " + sizes_text(std::span(&size, 1), "") + " 准备的图片" + shown_name(picture_name) +
           "是 " + pixels_text(width, height) + "，比这个尺寸大，已缩放到 " +
           pixels_text(size.width, size.height);
}

std::string stretched_note(std::uint64_t width, std::uint64_t height) {
    return "图片是 " + pixels_text(width, height) + "，不是正方形，已拉伸成正方形";
}

// `sizes` must hold just the enlarged sizes, not the whole icon: for a 20×20 picture and an icon
// of 16, 32 and 48 pixels, those are 32 and 48. An empty list would leave the sentence without a
// subject.
std::string enlarged_note(std::uint64_t width, std::uint64_t height,
                          std::span<const IconSize> sizes) {
    return "图片只有 " + pixels_text(width, height) + "，" + sizes_text(sizes, "、") +
           " 是放大而成的，会发虚；请换用更大的图片或SVG";
}

std::string invisible_note(std::span<const IconSize> sizes) {
    return sizes_text(sizes, "、") + " 完全透明，没有看得见的像素";
}

// Gives bare text without a kind, so the caller decides how the failure is classed. With no words
// from the library, the parentheses are left out as well.
std::string png_encoding_failure_text(std::string_view library_text) {
    return "PNG编码失败" + detail(library_text);
}

}  // namespace veskaro
