// system.h on Windows: handles, the C runtime's descriptors, and a thread with its stack committed.
#define NOMINMAX 1  // as mingw's C++ library has it: std::min, not the macro
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <string>

#include "icon/limits.h"
#include "icon/svg_protocol.h"
#include "svg_helper/guards.h"
#include "svg_helper/system.h"

namespace veskaro::svg_helper {
namespace {

HANDLE handle_of(const Channel& channel) { return reinterpret_cast<HANDLE>(channel.value); }

// Points the C runtime's descriptor `descriptor` (0, 1 or 2) and the system's standard handle
// `standard` at NUL; the handle they held is closed.
void lead_nowhere(int descriptor, DWORD standard) {
    const int nowhere = _open("NUL", _O_RDWR | _O_BINARY | _O_NOINHERIT);
    if (nowhere < 0) return;
    _dup2(nowhere, descriptor);
    _close(nowhere);
    SetStdHandle(standard, reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)));
}

}  // namespace

Channel channel_to_the_parent() {
    // A handle of the helper's own, which nothing inherits; standard input and output each had
    // one of their own (icon/platform/child_process_windows.cpp), which then go.
    HANDLE pipe = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_INPUT_HANDLE), GetCurrentProcess(),
                         &pipe, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        pipe = INVALID_HANDLE_VALUE;  // every read fails, and the helper ends
    }
    lead_nowhere(0, STD_INPUT_HANDLE);
    lead_nowhere(1, STD_OUTPUT_HANDLE);
    return {reinterpret_cast<std::intptr_t>(pipe)};
}

bool read_exact(const Channel& channel, void* data, std::size_t size) {
    auto* at = static_cast<char*>(data);
    while (size > 0) {
        DWORD count = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20));
        // A broken pipe is the parent's end closed.
        if (!ReadFile(handle_of(channel), at, chunk, &count, nullptr)) return false;
        at += count;
        size -= count;
    }
    return true;
}

bool write_all(const Channel& channel, const void* data, std::size_t size) {
    const auto* at = static_cast<const char*>(data);
    while (size > 0) {
        DWORD count = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20));
        if (!WriteFile(handle_of(channel), at, chunk, &count, nullptr) || count == 0) return false;
        at += count;
        size -= count;
    }
    return true;
}

int standard_error_for_reports() {
    const int report = _dup(2);
    lead_nowhere(2, STD_ERROR_HANDLE);
    return report;
}

void prepare_the_process() {
    // The job object ends the helper with its parent, and the heap of msvcrt is one for all
    // threads. fontconfig keeps the lists of the fonts it has read in the first of its cache
    // folders that it can write (fonts\fonts.conf beside the helper), and the helper, at low
    // integrity, can write no folder of the user's but LocalLow: its cache goes there, as
    // XDG_CACHE_HOME's. Where that folder is not to be had, no cache is written, and the fonts are
    // read again by each helper that draws text.
    PWSTR folder = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppDataLow, 0, nullptr, &folder))) {
        const std::wstring setting = L"XDG_CACHE_HOME=" + std::wstring(folder) + L"\\Veskaro";
        _wputenv(setting.c_str());  // msvcrt's copy, which fontconfig's getenv reads
    }
    CoTaskMemFree(folder);
}

int run_on_a_stack_of_its_own(const std::function<int()>& work) {
    // Windows sets no stack limit on a child, so the size is the core's own: given to a new
    // thread as the size to commit, it is committed whole at once.
    struct Run {
        const std::function<int()>& work;
        int status = svg_protocol::exit_out_of_memory;
        bool returned = false;
    } run{work};
    const auto body = [](void* argument) -> unsigned {
        Run& run = *static_cast<Run*>(argument);
        use_an_alternate_signal_stack();
        run.status = run.work();
        run.returned = true;
        return 0;
    };
    const auto thread = reinterpret_cast<HANDLE>(_beginthreadex(
        nullptr, static_cast<unsigned>(limits::svg_stack_bytes), body, &run, 0, nullptr));
    if (thread == nullptr) return run.status;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    if (!run.returned) {
        // The system ended the thread: wine does so for a stack overflow that it has no stack
        // left to report. The process ends as Windows ends it then (guards.h).
        TerminateProcess(GetCurrentProcess(),
                         allocation_failed() ? static_cast<UINT>(svg_protocol::exit_out_of_memory)
                                             : EXCEPTION_STACK_OVERFLOW);
    }
    return run.status;
}

}  // namespace veskaro::svg_helper
