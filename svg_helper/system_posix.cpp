// system.h on Linux: descriptors, prctl and POSIX threads.
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "icon/svg_protocol.h"
#include "svg_helper/guards.h"
#include "svg_helper/sandbox.h"
#include "svg_helper/system.h"

namespace veskaro::svg_helper {
namespace {

// /dev/null, a device, which open() in this program refuses (guards.h): asked of the system
// directly.
int open_nowhere(int flags) {
    // A failure comes back as -1. Both callers test for that before they touch a standard
    // descriptor, which then stays as it was.
    return static_cast<int>(syscall(SYS_openat, AT_FDCWD, "/dev/null", flags));
}

}  // namespace

// Only standard input is duplicated, and the copy serves both read_exact and write_all, so the
// parent must give a two-way descriptor there.
Channel channel_to_the_parent() {
    // The 3 asks for the lowest free descriptor from 3 up, so the copy cannot be one of those
    // redirected below. Should this fail, the channel is -1 and the first read or write on it
    // returns false.
    Channel channel{::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3)};
    const int nowhere = open_nowhere(O_RDWR);
    if (nowhere >= 0) {
        ::dup2(nowhere, STDIN_FILENO);
        ::dup2(nowhere, STDOUT_FILENO);
        // When the parent left descriptor 0 closed, open_nowhere itself returns 0; closing it
        // would then undo the redirection.
        if (nowhere > STDERR_FILENO) ::close(nowhere);
    }
    return channel;
}

bool read_exact(const Channel& channel, void* data, std::size_t size) {
    auto* at = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t count = ::read(static_cast<int>(channel.value), at, size);
        // A signal arrived before a byte was moved, so the same call is simply made again.
        if (count < 0 && errno == EINTR) continue;
        // 0 is the end of the stream. Bytes of an incomplete message may already lie in `data`, so
        // it is of no use after false.
        if (count <= 0) return false;
        at += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

bool write_all(const Channel& channel, const void* data, std::size_t size) {
    const auto* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t count = ::write(static_cast<int>(channel.value), at, size);
        if (count < 0 && errno == EINTR) continue;
        // Counting 0 as a failure keeps the loop from spinning on a write that makes no progress.
        if (count <= 0) return false;
        at += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

// The copy is taken first, because the redirection replaces what descriptor 2 refers to.
int standard_error_for_reports() {
    const int report = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const int nowhere = open_nowhere(O_WRONLY | O_CLOEXEC);
    if (nowhere >= 0) {
        ::dup2(nowhere, STDERR_FILENO);
        ::close(nowhere);
    }
    return report;
}

void prepare_the_process() {
    // Gone with its parent, even in the middle of a drawing.
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    // One malloc arena, whatever the number of processors.
    mallopt(M_ARENA_MAX, 1);
}

int run_on_a_stack_of_its_own(const std::function<int()>& work) {
    rlimit stack{};
    ::getrlimit(RLIMIT_STACK, &stack);
    const std::size_t stack_bytes =
        stack.rlim_cur == RLIM_INFINITY ? std::size_t{8} << 20 : std::size_t{stack.rlim_cur};
    struct Run {
        const std::function<int()>& work;
        int status = 0;
    } run{work};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stack_bytes);
    pthread_t thread;
    const auto body = [](void* argument) -> void* {
        Run& run = *static_cast<Run*>(argument);
        use_an_alternate_signal_stack();
        run.status = run.work();
        return nullptr;
    };
    // A thread the system ends (a call filter may end a thread alone) leaves this status, which
    // is none of memory's doing.
    run.status = svg_protocol::exit_call_not_allowed;
    const bool started = pthread_create(&thread, &attributes, body, &run) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) return svg_protocol::exit_out_of_memory;  // its stack could not be had
    pthread_join(thread, nullptr);
    return run.status;
}

int probe_sandbox_in_a_child(const std::filesystem::path& resource_folder) {
    // Text still in the buffer would be copied by fork and printed twice.
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        std::fputs(probe_sandbox(resource_folder).c_str(), stdout);
        // _exit does not flush stdio, so the lines would be lost without this.
        std::fflush(stdout);
        ::_exit(0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return 1;
    // A child killed by a signal counts as 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace veskaro::svg_helper
