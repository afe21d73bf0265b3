// guards.h on Windows. The linker sends every call of the C libraries (GLib, cairo, pixman,
// libxml2, FreeType, HarfBuzz, gdk-pixbuf) to malloc, calloc, realloc, _aligned_malloc and _wopen
// through the wrappers below (-Wl,--wrap, svg_helper/CMakeLists.txt); the note of a failed
// allocation is one flag for the whole process, as in guards.cpp.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstddef>

#include "icon/svg_protocol.h"
#include "svg_helper/guards.h"

extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* block, std::size_t size);
void* __real__aligned_malloc(std::size_t size, std::size_t alignment);
int __real__wopen(const wchar_t* path, int flags, ...);
}

namespace veskaro::svg_helper {
namespace {

// abort()'s own status, as the system names it; msvcrt's abort() would exit with 3, which is
// svg_protocol::exit_out_of_memory.
constexpr DWORD status_fatal_app_exit = 0x40000015;

std::atomic<bool> an_allocation_failed{false};

void* noted(void* block, std::size_t size) {
    if (block == nullptr && size != 0) an_allocation_failed.store(true, std::memory_order_relaxed);
    return block;
}

[[noreturn]] void die(DWORD status) {
    TerminateProcess(GetCurrentProcess(), an_allocation_failed.load(std::memory_order_relaxed)
                                              ? static_cast<DWORD>(svg_protocol::exit_out_of_memory)
                                              : status);
    ExitProcess(status);  // not reached: TerminateProcess ends this process
}

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* exception) {
    die(exception->ExceptionRecord->ExceptionCode);
}

void on_abort(int) { die(status_fatal_app_exit); }

// Before any library's initialisation (GLib's constructors run at the default priority), which
// allocates too.
[[gnu::constructor(101)]] void watch_the_process() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(on_unhandled_exception);
    std::signal(SIGABRT, on_abort);
    use_an_alternate_signal_stack();
}

}  // namespace

bool allocation_failed() { return an_allocation_failed.load(std::memory_order_relaxed); }

void use_an_alternate_signal_stack() {
    // What an overflowed stack keeps for the exception's handling.
    ULONG guarantee = 64 << 10;
    SetThreadStackGuarantee(&guarantee);
}

}  // namespace veskaro::svg_helper

using veskaro::svg_helper::noted;

extern "C" {

void* __wrap_malloc(std::size_t size) { return noted(__real_malloc(size), size); }

void* __wrap_calloc(std::size_t count, std::size_t size) {
    return noted(__real_calloc(count, size), count == 0 || size == 0 ? 0 : 1);
}

void* __wrap_realloc(void* block, std::size_t size) {
    return noted(__real_realloc(block, size), size);
}

void* __wrap__aligned_malloc(std::size_t size, std::size_t alignment) {
    return noted(__real__aligned_malloc(size, alignment), size);
}

// Opens as asked, a name the rule of resources lets through, and keeps the descriptor only for a
// file on a disk.
int __wrap__wopen(const wchar_t* path, int flags, ...) {
    int mode = 0;
    if ((flags & _O_CREAT) != 0) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, int);
        va_end(arguments);
    }
    if (path != nullptr && !veskaro::svg_helper::may_open(path)) {
        errno = EACCES;
        return -1;
    }
    const int descriptor = __real__wopen(path, flags, mode);
    if (descriptor < 0) return descriptor;
    if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor))) != FILE_TYPE_DISK) {
        _close(descriptor);
        errno = EACCES;
        return -1;
    }
    return descriptor;
}

}  // extern "C"
