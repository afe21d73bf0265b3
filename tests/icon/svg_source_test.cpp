// The SVG source's side of the conversation with its helper. A stand-in helper (a small Python
// script, speaking icon/svg_protocol.h) answers each way a helper can go wrong, and the core must
// refuse every broken reply and word every end; then the real helper, under limits of one second,
// draws the documents that take longer than that.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "icon/image_preparation.h"
#include "icon/sources/picture_source.h"
#include "icon/svg_protocol.h"
#include "stand_in_outcome.h"
#include "support/test_support.h"

namespace veskaro {
namespace {
namespace fs = std::filesystem;

Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The stand-in writes these structs with Python's struct module, field by field.
static_assert(sizeof(svg_protocol::OpenRequest) == 16);
static_assert(sizeof(svg_protocol::OpenReply) == 40);
static_assert(sizeof(svg_protocol::DrawRequest) == 40);
static_assert(sizeof(svg_protocol::DrawReply) == 8);

// What every stand-in does first: read the request, the path and the document as the real helper
// does; then the case's own lines follow.
std::string stand_in(const std::string& body) {
    return "#!/usr/bin/python3\n"
           "import math, os, signal, struct, sys, time\n"
           "VERSION = " +
           std::to_string(svg_protocol::version) +
           "\n"
           "def read(n):\n"
           "    data = sys.stdin.buffer.read(n)\n"
           "    if len(data) < n: sys.exit(0)\n"
           "    return data\n"
           "def send(data):\n"
           "    sys.stdout.buffer.write(data); sys.stdout.buffer.flush()\n"
           "def opened(status=0, text=b'', width=16.0, height=16.0, version=VERSION, line=0,\n"
           "           column=0, error=0, text_bytes=None):\n"
           "    size = len(text) if text_bytes is None else text_bytes\n"
           "    send(struct.pack('=IIIIIIdd', version, status, size, line, column, error,\n"
           "                     width, height) + text)\n"
           "def drawn(status=0, text=b'', text_bytes=None):\n"
           "    send(struct.pack('=II', status, len(text) if text_bytes is None else text_bytes)\n"
           "         + text)\n"
           "def asked():\n"
           "    width, height, x, y, w, h = struct.unpack('=IIdddd', read(40))\n"
           "    return width, height\n"
           "_, path_bytes, document_bytes = struct.unpack('=IIQ', read(16))\n"
           "read(path_bytes); read(document_bytes)\n" +
           body + "\n";
}

struct StandInCase {
    std::string name;
    friend void PrintTo(const StandInCase& c, std::ostream* os) { *os << c.name; }
    std::string body;  // Python, after the request has been read
    // A fragment of the message; empty for an icon drawn in the stand-in's colour.
    std::string expected;
    enum class Program { script, not_executable, missing, none } program = Program::script;
    // Long enough, by default, for a stand-in to start on a machine whose every core is busy.
    std::uint32_t drawing_seconds = 20;
};

class StandInHelper : public ::testing::TestWithParam<StandInCase> {};

TEST_P(StandInHelper, EveryReplyIsCheckedAndEveryEndWorded) {
    testing::TemporaryFolder folder;
    const fs::path script = folder / "helper";
    testing::write_file(script, text_bytes(stand_in(GetParam().body)));
    const bool executable = GetParam().program != StandInCase::Program::not_executable;
    ASSERT_EQ(::chmod(script.c_str(), executable ? 0755 : 0644), 0);
    EncodeOptions options;
    switch (GetParam().program) {
        case StandInCase::Program::missing:
            options.svg_helper.program = folder / "no-helper";
            break;
        case StandInCase::Program::none:
            break;
        default:
            options.svg_helper.program = script;
    }
    options.svg_helper.drawing_seconds = GetParam().drawing_seconds;
    options.svg_helper.processor_seconds = 1;
    const Bytes document = text_bytes("<svg xmlns='http://www.w3.org/2000/svg'/>");
    const IconSize size{4, 4};
    testing::expect_stand_in_outcome(
        [&] {
            const std::vector<Bytes> pieces =
                encode_icon_images({document, "logo.svg"}, std::span(&size, 1), {}, options);
            return decode_picture(pieces.at(0), "piece");
        },
        GetParam().expected);
}

const std::string broken_reply = "这个SVG无法安全绘制：绘制程序的回答不合规定（";
const std::string bad_size = broken_reply + "文档的宽或高不是正的有限数）";
const std::string long_text = broken_reply + "说明文字超过了 1024 字节）";
const std::string unknown_status = broken_reply + "结果的种类无法识别）";
const std::string other_version = "绘制SVG的辅助程序与本程序的版本不一致";

INSTANTIATE_TEST_SUITE_P(
    Replies, StandInHelper,
    ::testing::Values(
        StandInCase{"DrawsInItsColour",
                    "opened()\n"
                    "while True:\n"
                    "    width, height = asked(); drawn()\n"
                    "    send(bytes([0, 128, 255, 255]) * (width * height))",
                    ""},
        // The document's size.
        StandInCase{"ZeroWidth", "opened(width=0.0)", bad_size},
        StandInCase{"NegativeHeight", "opened(height=-5.0)", bad_size},
        StandInCase{"WidthNotANumber", "opened(width=math.nan)", bad_size},
        StandInCase{"InfiniteHeight", "opened(height=math.inf)", bad_size},
        // Words longer than the protocol allows, after either reply.
        StandInCase{"OpeningWordsTooLong", "opened(status=1, text_bytes=1025); time.sleep(30)",
                    long_text},
        StandInCase{"DrawingWordsTooLong",
                    "opened()\nwidth, height = asked(); drawn(status=2, text_bytes=5000)\n"
                    "time.sleep(30)",
                    long_text},
        // Statuses it does not know, or that do not belong to the reply.
        StandInCase{"UnknownStatus", "opened(status=99)", unknown_status},
        StandInCase{"SyntaxErrorAfterADrawing",
                    "opened()\nwidth, height = asked(); drawn(status=4)", unknown_status},
        // Another build of the helper, told by its reply or by its refusal of the request.
        StandInCase{"ReplyOfAnotherVersion", "opened(version=VERSION - 1)", other_version},
        StandInCase{"RequestOfAnotherVersion",
                    "sys.exit(" + std::to_string(svg_protocol::exit_bad_request) + ")",
                    other_version},
        // Deaths in the middle of the pixels.
        StandInCase{"CrashesInTheMiddleOfThePixels",
                    "opened()\nwidth, height = asked(); drawn(); send(bytes(2 * width))\n"
                    "os.kill(os.getpid(), signal.SIGSEGV)",
                    "这个SVG无法安全绘制：SVG绘制库崩溃了（SIGSEGV）"},
        StandInCase{"ExitsInTheMiddleOfThePixels",
                    "opened()\nwidth, height = asked(); drawn(); send(bytes(2 * width))\n"
                    "sys.exit(0)",
                    "这个SVG无法安全绘制：绘制程序意外退出（退出码 0）"},
        // Each end it can choose, and those its limits choose for it.
        StandInCase{"OutOfMemory",
                    "sys.exit(" + std::to_string(svg_protocol::exit_out_of_memory) + ")",
                    "这个SVG无法安全绘制：内存不足（绘制最多可用 1024 MB）"},
        StandInCase{"OutOfMemoryReplied", "opened(status=3)",
                    "这个SVG无法安全绘制：内存不足（绘制最多可用 1024 MB）"},
        StandInCase{"Deadline", "time.sleep(30)", "这个SVG无法安全绘制：绘制超过了 1 秒的时限",
                    StandInCase::Program::script, 1},
        StandInCase{"ProcessorTime", "while True: pass",
                    "这个SVG无法安全绘制：绘制用掉的处理器时间超过了 1 秒的上限"},
        StandInCase{"SandboxFailed",
                    "sys.stderr.write('landlock_restrict_self: Operation not permitted\\n')\n"
                    "sys.exit(" +
                        std::to_string(svg_protocol::exit_sandbox_failed) + ")",
                    "这个SVG无法安全绘制：绘制程序无法在系统提供的隔离环境中运行"
                    "（landlock_restrict_self: Operation not permitted）"},
        StandInCase{
            "CallNotAllowed",
            "sys.stderr.write('seccomp: socket\\n')\n"
            "sys.exit(" +
                std::to_string(svg_protocol::exit_call_not_allowed) + ")",
            "这个SVG无法安全绘制：SVG绘制库做了隔离环境禁止的事（调用了不允许的系统功能），已被"
            "终止（seccomp: socket）"},
        // The call filter ends the whole process for a call of another table (x32, int 0x80).
        StandInCase{"EndedByTheCallFilter", "opened()\nos.kill(os.getpid(), signal.SIGSYS)",
                    "这个SVG无法安全绘制：SVG绘制库做了隔离环境禁止的事（调用了不允许的系统功能），"
                    "已被终止"},
        // Words from outside never reach a terminal raw: a carriage return that would overwrite
        // the line with a forged success, a title and clear-screen escape, C1 and bidi controls.
        StandInCase{"ControlCharactersInItsWords",
                    "opened()\nwidth, height = asked(); drawn(status=2, "
                    "text='bad\\r已生成 logo.ico\\x1b]0;t\\x07\\x1b[2J\\u009b\\u202e'.encode())",
                    "SVG文档绘制失败（bad\\r已生成 logo.ico\\x1B]0;t\\x07\\x1B[2J\\u009B\\u202E）"},
        StandInCase{"LibraryNotLoaded",
                    "sys.stderr.write('helper: error while loading shared libraries: "
                    "librsvg-2.so.2: cannot open shared object file\\n')\nsys.exit(127)",
                    "无法启动绘制SVG的辅助程序：它需要的库无法加载（helper: error while loading"},
        // The document's own failures, as the helper sends them.
        StandInCase{"SyntaxError",
                    "opened(status=4, line=8, column=769, error=77, "
                    "text=b'Premature end of data in tag svg line 1')",
                    "SVG数据已损坏或不完整：第 8 行第 769 列，文档在元素结束之前就结束了"
                    "（Premature end of data in tag svg line 1）"},
        StandInCase{"NothingToDraw", "opened(status=5)", "SVG的宽或高为0，没有可以绘制的内容"},
        StandInCase{"DrawingFailed",
                    "opened()\nwidth, height = asked(); drawn(status=2, text=b'invalid matrix')",
                    "SVG文档绘制失败（invalid matrix）"},
        // A helper that cannot be started.
        StandInCase{"NotExecutable", "", "没有运行它的权限", StandInCase::Program::not_executable},
        StandInCase{"Missing", "", "找不到绘制SVG的辅助程序", StandInCase::Program::missing},
        StandInCase{"NoneGiven", "", "找不到绘制SVG的辅助程序“veskaro-svg-helper”",
                    StandInCase::Program::none}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// The real helper under limits of one second: documents that take longer than that end with
// the message for the limit (or, on a machine fast enough, with an icon where the table says so).

std::string svg(const std::string& body, int size = 100) {
    const std::string side = std::to_string(size);
    return "<svg xmlns='http://www.w3.org/2000/svg' width='" + side + "' height='" + side + "'>" +
           body + "</svg>";
}

std::string filtered(const std::string& primitives) {
    return svg("<filter id='f' x='-1' y='-1' width='3' height='3'>" + primitives +
               "</filter><rect x='20' y='20' width='60' height='60' fill='red' filter='url(#f)'/>");
}

std::string repeated(const std::string& text, int count) {
    std::string all;
    for (int k = 0; k < count; ++k) all += text;
    return all;
}

struct SlowCase {
    std::string name;
    friend void PrintTo(const SlowCase& c, std::ostream* os) { *os << c.name; }
    std::function<std::string()> document;
    bool icon_allowed = false;  // a machine fast enough may draw it within the limit
};

class SlowDocuments : public ::testing::TestWithParam<SlowCase> {};

TEST_P(SlowDocuments, StopAtTheirLimits) {
    EncodeOptions options = testing::with_svg_helper();
    options.svg_helper.drawing_seconds = 1;
    options.svg_helper.processor_seconds = 1;
    const Bytes document = text_bytes(GetParam().document());
    try {
        encode_icon_images({document, "slow.svg"}, ICON_SIZES, {}, options);
        EXPECT_TRUE(GetParam().icon_allowed) << "an icon";
    } catch (const IconError& error) {
        // Stopped by the deadline or the processor limit, not refused as damaged or too large.
        EXPECT_EQ(error.kind(), IconError::Kind::svg_not_drawn) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, SlowDocuments,
    ::testing::Values(
        // 20,000 characters of text.
        SlowCase{"Text20000",
                 [] {
                     return svg("<text x='0' y='50' font-size='4'>" +
                                repeated("Lorem ipsum dolor sit amet ", 740) + "</text>");
                 }},
        // 300 chained morphologies.
        SlowCase{"MorphologyChain",
                 [] {
                     std::string chain;
                     for (int k = 0; k < 300; ++k) {
                         chain += std::string("<feMorphology operator='") +
                                  (k % 2 ? "dilate" : "erode") + "' radius='40'/>";
                     }
                     return filtered(chain);
                 },
                 true},
        // Millions of dashes.
        SlowCase{"Dashes",
                 [] {
                     std::string path = "M0 0";
                     char point[32];
                     for (int k = 1; k <= 1000; ++k) {
                         std::snprintf(point, sizeof point, " L%d %.1f", k % 2 ? 100 : 0, k * 0.1);
                         path += point;
                     }
                     return svg("<path fill='none' stroke='#000' stroke-dasharray='0.005' d='" +
                                path + "'/>");
                 },
                 true},
        // A path of 300,000 segments.
        SlowCase{"Path300000",
                 [] {
                     std::string path = "M0 0";
                     for (int k = 0; k < 300000; ++k) {
                         path += " L" + std::to_string(k * 37 % 1000) + " " +
                                 std::to_string(k * 91 % 1000);
                     }
                     return svg(
                         "<path fill='none' stroke='#000' stroke-width='20' "
                         "stroke-linejoin='round' d='" +
                             path + "'/>",
                         1000);
                 }}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace veskaro
