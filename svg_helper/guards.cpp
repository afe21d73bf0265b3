// The replaced allocation and open functions, and the handler that reads the failure note at
// death. Their state is one flag for the whole process, because malloc has no context to carry
// it in; it only ever goes from false to true.
#undef _FORTIFY_SOURCE  // open() is defined here, not wrapped
#include "svg_helper/guards.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "icon/svg_protocol.h"

#ifndef __GLIBC__
#error "the helper replaces the GNU C library's allocation functions"
#endif

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
}

namespace veskaro::svg_helper {
namespace {

std::atomic<bool> an_allocation_failed{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read in a signal handler");

void* noted(void* block, std::size_t size) {
    if (block == nullptr && size != 0) an_allocation_failed.store(true, std::memory_order_relaxed);
    return block;
}

// Opens without blocking, and keeps the descriptor only for a regular file or a folder, of a name
// the rule of resources lets through.
int guarded_open(int folder, const char* path, int flags, mode_t mode) {
    if (path != nullptr && !may_open(path)) {
        errno = EACCES;
        return -1;
    }
    const int descriptor =
        static_cast<int>(syscall(SYS_openat, folder, path, flags | O_NONBLOCK, mode));
    if (descriptor < 0 || (flags & O_PATH) != 0) return descriptor;
    struct stat facts {};
    if (::fstat(descriptor, &facts) != 0 || !(S_ISREG(facts.st_mode) || S_ISDIR(facts.st_mode))) {
        ::close(descriptor);
        errno = EACCES;
        return -1;
    }
    if ((flags & O_NONBLOCK) == 0) {
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    }
    return descriptor;
}

mode_t mode_argument(int flags, va_list arguments) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t)
                                                                      : 0;
}

void on_fatal_signal(int) {
    // Only async-signal-safe calls: an atomic load and _exit. Otherwise the handler, installed
    // to run once, returns, and the signal is taken again with its default action.
    if (an_allocation_failed.load(std::memory_order_relaxed)) {
        _exit(svg_protocol::exit_out_of_memory);
    }
}

}  // namespace

bool allocation_failed() { return an_allocation_failed.load(std::memory_order_relaxed); }

void use_an_alternate_signal_stack() {
    constexpr std::size_t size = 64 << 10;
    stack_t stack{};
    stack.ss_sp = __libc_malloc(size);  // kept for the thread's life
    stack.ss_size = size;
    if (stack.ss_sp != nullptr) sigaltstack(&stack, nullptr);
}

namespace {

// Runs before any library's initialisation, which allocates too (GLib's and pixman's die when it
// fails): a function in the program's .preinit_array, which only a program has.
void report_failed_allocations_at_death() {
    use_an_alternate_signal_stack();
    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    // SIGTRAP too: GLib ends with a breakpoint when its own allocation fails.
    for (int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGTRAP}) {
        sigaction(signal, &action, nullptr);
    }
}

[[gnu::section(".preinit_array"),
  gnu::used]] void (*const report_at_death)() = report_failed_allocations_at_death;

}  // namespace

}  // namespace veskaro::svg_helper

using veskaro::svg_helper::guarded_open;
using veskaro::svg_helper::mode_argument;
using veskaro::svg_helper::noted;

extern "C" {

void* malloc(std::size_t size) noexcept { return noted(__libc_malloc(size), size); }

void* calloc(std::size_t count, std::size_t size) noexcept {
    return noted(__libc_calloc(count, size), count == 0 || size == 0 ? 0 : 1);
}

void* realloc(void* block, std::size_t size) noexcept {
    return noted(__libc_realloc(block, size), size);
}

void* reallocarray(void* block, std::size_t count, std::size_t size) noexcept {
    std::size_t total = 0;
    if (__builtin_mul_overflow(count, size, &total)) {
        errno = ENOMEM;
        return noted(nullptr, 1);
    }
    return realloc(block, total);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
    return noted(__libc_memalign(alignment, size), size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    return memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* block = memalign(alignment, size);
    if (block == nullptr && size != 0) return ENOMEM;
    *result = block;
    return 0;
}

void* valloc(std::size_t size) noexcept { return noted(__libc_valloc(size), size); }

void* pvalloc(std::size_t size) noexcept { return noted(__libc_pvalloc(size), size); }

// A thread whose stack could not be allocated is an allocation that failed.
int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*),
                   void* argument) noexcept {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    const int error = create(thread, attributes, body, argument);
    if (error == EAGAIN || error == ENOMEM) noted(nullptr, 1);
    return error;
}

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return guarded_open(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return guarded_open(AT_FDCWD, path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return guarded_open(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return guarded_open(folder, path, flags, mode);
}

// The checked forms that fortified code calls when it passes no mode.
int __open_2(const char* path, int flags) { return guarded_open(AT_FDCWD, path, flags, 0); }
int __open64_2(const char* path, int flags) { return guarded_open(AT_FDCWD, path, flags, 0); }
int __openat_2(int folder, const char* path, int flags) {
    return guarded_open(folder, path, flags, 0);
}
int __openat64_2(int folder, const char* path, int flags) {
    return guarded_open(folder, path, flags, 0);
}

}  // extern "C"
