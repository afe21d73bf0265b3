// The SVG source's side of the conversation on Windows, and the process primitive under it: a
// stand-in for the helper (svg_helper_stand_in.cpp) is started as the programs start the real one
// (icon/platform/child_process_windows.cpp: a job object, a restricted token at low integrity, one
// pipe), behaves or ends in each way a helper can, and the core must word each end as on Linux
// and every wall must hold. Wine 8 takes a job object's limits and a token's integrity level
// without applying them, and lets a child inherit every inheritable handle whatever list it is
// given: the rows that need those are skipped under wine, saying so.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "icon/naming.h"
#include "icon/picture_input.h"
#include "icon/platform/windows_handle.h"
#include "icon/sources/loaders.h"
#include "stand_in_outcome.h"
#include "support/process.h"
#include "support/test_support.h"

namespace veskaro {
namespace {
namespace fs = std::filesystem;

const fs::path stand_in = path_from_utf8(VESKARO_SVG_HELPER_STAND_IN);

bool under_wine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

void replace(std::string& text, const std::string& mark, const std::string& by) {
    if (const std::size_t at = text.find(mark); at != std::string::npos) {
        text.replace(at, mark.size(), by);
    }
}

struct StandInCase {
    std::string name;
    friend void PrintTo(const StandInCase& c, std::ostream* os) { *os << c.name; }
    // What the stand-in is to do; {folder} stands for a folder of the test's, {handle} for the
    // number of a handle that this process lets children inherit.
    std::string document;
    // A fragment of the message; empty for an icon in the stand-in's colour.
    std::string expected;
    // What of Windows the row needs that wine 8 does not do; the row is skipped under wine.
    std::string wine_lacks = {};
    std::uint64_t memory_bytes = limits::svg_address_space_bytes;
    // Long enough, by default, for a stand-in to start on a machine whose every core is busy.
    std::uint32_t drawing_seconds = 20;
    enum class Program { stand_in, not_a_program, missing } program = Program::stand_in;
};

class WindowsHelper : public ::testing::TestWithParam<StandInCase> {};

TEST_P(WindowsHelper, EachEndIsWordedAsOnLinuxAndEveryWallHolds) {
    if (!GetParam().wine_lacks.empty() && under_wine()) {
        GTEST_SKIP() << "wine 8 " << GetParam().wine_lacks;
    }
    testing::TemporaryFolder folder;
    // What any part of a program may leave inheritable, which the helper must not get.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    const platform::Handle stray(CreateEventW(&inheritable, TRUE, FALSE, nullptr));
    ASSERT_TRUE(stray.valid());
    std::string document = GetParam().document;
    replace(document, "{folder}", path_to_utf8(folder.path()));
    replace(document, "{handle}", std::to_string(reinterpret_cast<std::uintptr_t>(stray.get())));

    SvgHelper helper{.program = stand_in,
                     .address_space_bytes = GetParam().memory_bytes,
                     .drawing_seconds = GetParam().drawing_seconds,
                     .processor_seconds = 1};
    if (GetParam().program == StandInCase::Program::not_a_program) {
        helper.program = folder / "helper.exe";
        testing::write_file(helper.program, Bytes{'M', 'Z', ' ', 'n', 'o'});
    } else if (GetParam().program == StandInCase::Program::missing) {
        helper.program = folder / "no-helper.exe";
    }
    const Bytes bytes(document.begin(), document.end());
    const std::string name = "logo.svg";
    const fs::path no_file;
    testing::expect_stand_in_outcome(
        [&] {
            PictureInput file(bytes, name);
            return open_svg({file, bytes, name, no_file, helper})
                .vector->draw({4, 4}, {0, 0, 4, 4});
        },
        GetParam().expected);
    EXPECT_FALSE(fs::exists(folder / "escaped.txt"));
}

const std::string unsafe = "这个SVG无法安全绘制：";
const std::string broken_reply = unsafe + "绘制程序的回答不合规定（";
const std::string other_version = "绘制SVG的辅助程序与本程序的版本不一致";
const std::string memory = unsafe + "内存不足（绘制最多可用 ";
const std::string no_memory_limit =
    "takes a job object's memory limit (JOB_OBJECT_LIMIT_PROCESS_MEMORY) and holds none";

INSTANTIATE_TEST_SUITE_P(
    Ends, WindowsHelper,
    ::testing::Values(
        StandInCase{"DrawsInItsColour", "draw", ""},
        // Replies that break the protocol.
        StandInCase{"SizeNotANumber", "size-nan", broken_reply + "文档的宽或高不是正的有限数）"},
        StandInCase{"UnknownStatus", "unknown-status", broken_reply + "结果的种类无法识别）"},
        StandInCase{"ReplyOfAnotherVersion", "other-version", other_version},
        StandInCase{"RequestOfAnotherVersion",
                    "exit " + std::to_string(svg_protocol::exit_bad_request), other_version},
        // The ends it chooses.
        StandInCase{"OutOfMemory", "exit " + std::to_string(svg_protocol::exit_out_of_memory),
                    memory + "1024 MB）"},
        StandInCase{"SandboxFailed",
                    "exit " + std::to_string(svg_protocol::exit_sandbox_failed) +
                        " SetProcessMitigationPolicy ImageLoad: error 87",
                    unsafe + "绘制程序无法在系统提供的隔离环境中运行"
                             "（SetProcessMitigationPolicy ImageLoad: error 87）"},
        StandInCase{"ExitsOtherwise", "exit 9", unsafe + "绘制程序意外退出（退出码 9）"},
        // A status of the system's loader (STATUS_DLL_NOT_FOUND), which a program that never ran
        // ends with.
        StandInCase{"NotLoaded", "exit -1073741515",
                    "无法启动绘制SVG的辅助程序：它需要的库无法加载"
                    "（STATUS_DLL_NOT_FOUND 0xC0000135）"},
        // Deaths, with the exception's name and code, and never a dialog or a debugger.
        StandInCase{"Crashes", "crash",
                    unsafe + "SVG绘制库崩溃了（EXCEPTION_ACCESS_VIOLATION 0xC0000005）"},
        StandInCase{"Aborts", "abort",
                    unsafe + "SVG绘制库崩溃了（STATUS_FATAL_APP_EXIT 0x40000015）"},
        // libgcc's unwinder, which a panic in librsvg's Rust code takes too.
        StandInCase{"ThrowsWithoutACatch", "throw",
                    unsafe + "SVG绘制库崩溃了（STATUS_GCC_THROW 0x20474343）"},
        StandInCase{"OverflowsItsStack", "overflow-the-stack",
                    unsafe + "SVG绘制库崩溃了（EXCEPTION_STACK_OVERFLOW 0xC00000FD）"},
        // The deadline, and the job object's limits.
        StandInCase{"Deadline", "hang", unsafe + "绘制超过了 1 秒的时限", "",
                    limits::svg_address_space_bytes, 1},
        StandInCase{"ProcessorTime", "spin", unsafe + "绘制用掉的处理器时间超过了 1 秒的上限",
                    "takes a job object's processor time limit (JOB_OBJECT_LIMIT_PROCESS_TIME) "
                    "and holds none"},
        StandInCase{"MemoryLimit", "allocate", memory + "256 MB）", no_memory_limit,
                    std::uint64_t{256} << 20},
        // An end that the job reports the memory limit before: what Rust's allocator does.
        StandInCase{"CrashAfterTheMemoryLimit", "commit-then-crash", memory + "256 MB）",
                    no_memory_limit, std::uint64_t{256} << 20},
        StandInCase{"StartsNoProcess", "start-a-process", "",
                    "takes a job object's limit of one process (JOB_OBJECT_LIMIT_ACTIVE_PROCESS) "
                    "and holds none"},
        // Low integrity: no file of the user's can be written.
        StandInCase{"WritesNoFileOfTheUsers", "write {folder}\\escaped.txt", "",
                    "neither takes privileges out of a token (DISABLE_MAX_PRIVILEGE) nor sets its "
                    "integrity level: the child writes what its parent may"},
        StandInCase{"InheritsNoHandleButItsOwn", "handle {handle}", "",
                    "gives a child every inheritable handle, whatever list of them it is given "
                    "(PROC_THREAD_ATTRIBUTE_HANDLE_LIST)"},
        // A helper that cannot be started.
        StandInCase{"NotAProgram", "draw", "它不是这台计算机能运行的程序", "",
                    limits::svg_address_space_bytes, 20, StandInCase::Program::not_a_program},
        StandInCase{"Missing", "draw", "找不到绘制SVG的辅助程序", "",
                    limits::svg_address_space_bytes, 20, StandInCase::Program::missing}),
    [](const auto& info) { return info.param.name; });

// The job object ends the helper when the program that started it ends, however it ends: here
// it is killed in the middle of a conversation.
TEST(WindowsHelperJob, EndsWithTheProgramThatStartedIt) {
    testing::TemporaryFolder folder;
    const testing::ProgramOutcome started =
        testing::run_program(stand_in, {"--start-and-vanish"}, folder.path());
    ASSERT_EQ(started.exit_code, 0) << started.err;
    const DWORD helper_id = std::stoul(started.out);
    const platform::Handle helper(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, helper_id));
    if (!helper.valid()) return;  // gone already
    const DWORD waited = WaitForSingleObject(helper.get(), 10'000);
    if (waited != WAIT_OBJECT_0) TerminateProcess(helper.get(), 1);
    EXPECT_EQ(waited, WAIT_OBJECT_0) << "the helper outlived the program that started it";
}

}  // namespace
}  // namespace veskaro
