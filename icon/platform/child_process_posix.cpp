// Starting, talking to and ending a helper process on POSIX systems: fork and exec, limits set in
// the child between the two, a socket pair for the conversation and poll for the deadline.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <thread>
#include <utility>
#include <vector>

#include "icon/platform/child_process.h"

namespace veskaro::platform {
namespace fs = std::filesystem;

namespace {

std::system_error system_failure(const char* what) {
    return std::system_error(errno != 0 ? errno : EIO, std::generic_category(), what);
}

// A descriptor above the standard three, which the child's own take the places of; closes
// `descriptor`.
int above_standard_streams(int descriptor) {
    if (descriptor > STDERR_FILENO) return descriptor;
    const int moved = ::fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(descriptor);
    return moved;
}

// Closes every descriptor from `first` on but `kept`, in a child between fork and exec: with
// one system call where the system has it, else one by one up to `last` (where a descriptor that
// is not open is no failure). False when one could not be closed.
bool close_all_from(int first, int kept, int last) {
#ifdef SYS_close_range
    if ((kept <= first || ::syscall(SYS_close_range, first, kept - 1, 0) == 0) &&
        ::syscall(SYS_close_range, kept + 1, ~0u, 0) == 0) {
        return true;
    }
#endif
    for (int descriptor = first; descriptor < last; ++descriptor) {
        if (descriptor != kept && ::close(descriptor) != 0 && errno != EBADF && errno != EINTR) {
            return false;
        }
    }
    return true;
}

rlimit lowered(int resource, std::uint64_t soft, std::uint64_t hard) {
    rlimit limit{};
    ::getrlimit(resource, &limit);
    if (soft != 0) limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, soft);
    if (hard != 0) limit.rlim_max = std::min<rlim_t>(limit.rlim_max, hard);
    limit.rlim_cur = std::min(limit.rlim_cur, limit.rlim_max);
    return limit;
}

int milliseconds_until(Deadline deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 1 << 30));
}

// Waits until `descriptor` is ready for `events`; errc::timed_out at the deadline.
std::error_code wait_for(int descriptor, short events, Deadline deadline) {
    for (;;) {
        pollfd watched{descriptor, events, 0};
        const int ready = ::poll(&watched, 1, milliseconds_until(deadline));
        if (ready > 0) return {};
        if (ready == 0) return std::make_error_code(std::errc::timed_out);
        if (errno != EINTR) return {errno, std::generic_category()};
    }
}

// A signal's short name, as "SIGSEGV", or "signal N" for one without a common name.
std::string signal_name(int signal) {
    constexpr std::pair<int, const char*> names[] = {
        {SIGABRT, "SIGABRT"}, {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"},   {SIGILL, "SIGILL"},
        {SIGFPE, "SIGFPE"},   {SIGKILL, "SIGKILL"}, {SIGTERM, "SIGTERM"}, {SIGXCPU, "SIGXCPU"},
        {SIGXFSZ, "SIGXFSZ"}, {SIGSYS, "SIGSYS"},   {SIGPIPE, "SIGPIPE"}, {SIGINT, "SIGINT"},
        {SIGHUP, "SIGHUP"},   {SIGTRAP, "SIGTRAP"},
    };
    for (const auto& [number, name] : names) {
        if (number == signal) return name;
    }
    return "signal " + std::to_string(signal);
}

}  // namespace

ChildProcess::ChildProcess(const fs::path& program, std::span<const std::string> arguments,
                           const ChildLimits& limits, Deadline deadline)
    : deadline_(deadline) {
    // Everything the child needs is made before fork: after it, in a process that may have other
    // threads, the child may only make system calls.
    int sockets[2], errors[2], start[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        throw system_failure("socketpair");
    }
    socket_ = sockets[0];
    const int child_socket = above_standard_streams(sockets[1]);
    if (::pipe2(errors, O_CLOEXEC) != 0) {
        ::close(socket_);
        ::close(child_socket);
        throw system_failure("pipe2");
    }
    errors_ = errors[0];
    const int child_errors = above_standard_streams(errors[1]);
    // Tells the parent why exec failed, or nothing once it succeeded (the end closes on exec).
    if (::pipe2(start, O_CLOEXEC) != 0) {
        for (int descriptor : {socket_, child_socket, errors_, child_errors}) ::close(descriptor);
        throw system_failure("pipe2");
    }
    const int start_report = above_standard_streams(start[1]);

    std::vector<std::string> words{program.native()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const rlimit address_space =
        lowered(RLIMIT_AS, limits.address_space_bytes, limits.address_space_bytes);
    address_space_bytes_ =
        address_space.rlim_cur == RLIM_INFINITY ? 0 : std::uint64_t{address_space.rlim_cur};
    processor_seconds_ = limits.processor_seconds;
    const rlimit stack = lowered(RLIMIT_STACK, limits.stack_bytes, limits.stack_bytes);
    // The hard limit a second later, so that SIGXCPU, which names the cause, comes first.
    const rlimit processor =
        lowered(RLIMIT_CPU, limits.processor_seconds,
                limits.processor_seconds != 0 ? limits.processor_seconds + 1 : 0);
    const rlimit no_core{0, 0};
    rlimit descriptors{};
    ::getrlimit(RLIMIT_NOFILE, &descriptors);
    const int last_descriptor =
        static_cast<int>(std::min<rlim_t>(descriptors.rlim_cur, std::uint64_t{1} << 16));
    sigset_t no_signals;
    sigemptyset(&no_signals);

    pid_ = ::fork();
    if (pid_ == 0) {
        // Each step is checked: a child that would run without one of its limits, or with a
        // descriptor of ours, is not started. The start report tells the parent which error.
        const bool prepared =
            ::dup2(child_socket, STDIN_FILENO) >= 0 && ::dup2(child_socket, STDOUT_FILENO) >= 0 &&
            ::dup2(child_errors, STDERR_FILENO) >= 0 &&
            // No descriptor of ours but those three, and the start report until exec.
            close_all_from(STDERR_FILENO + 1, start_report, last_descriptor) &&
            ::setrlimit(RLIMIT_AS, &address_space) == 0 && ::setrlimit(RLIMIT_STACK, &stack) == 0 &&
            ::setrlimit(RLIMIT_CPU, &processor) == 0 && ::setrlimit(RLIMIT_CORE, &no_core) == 0 &&
            ::signal(SIGPIPE, SIG_DFL) != SIG_ERR && ::signal(SIGXCPU, SIG_DFL) != SIG_ERR &&
            ::sigprocmask(SIG_SETMASK, &no_signals, nullptr) == 0;
        if (prepared) ::execv(argv[0], argv.data());
        const int failure = errno;
        if (::write(start_report, &failure, sizeof failure) < 0) {
        }
        ::_exit(127);
    }
    const int fork_error = errno;
    ::close(child_socket);
    ::close(child_errors);
    ::close(start_report);
    if (pid_ < 0) {
        for (int descriptor : {socket_, errors_, start[0]}) ::close(descriptor);
        errno = fork_error;
        throw system_failure("fork");
    }
    int exec_error = 0;
    ssize_t count;
    while ((count = ::read(start[0], &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
    }
    ::close(start[0]);
    if (count == sizeof exec_error) {
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        ::close(socket_);
        ::close(errors_);
        throw std::system_error(exec_error, std::generic_category(), "exec");
    }
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (socket_ >= 0) ::close(socket_);
    if (errors_ >= 0) ::close(errors_);
}

std::error_code ChildProcess::send(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        if (const std::error_code error = wait_for(socket_, POLLOUT, deadline_)) return error;
        const ssize_t count = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            if (errno == EPIPE || errno == ECONNRESET) {
                return std::make_error_code(std::errc::broken_pipe);
            }
            return {errno, std::generic_category()};
        }
        bytes = bytes.subspan(static_cast<std::size_t>(count));
    }
    return {};
}

std::error_code ChildProcess::receive(std::span<std::uint8_t> bytes) {
    while (!bytes.empty()) {
        if (const std::error_code error = wait_for(socket_, POLLIN, deadline_)) return error;
        const ssize_t count = ::recv(socket_, bytes.data(), bytes.size(), 0);
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            if (errno == ECONNRESET) return std::make_error_code(std::errc::broken_pipe);
            return {errno, std::generic_category()};
        }
        if (count == 0) return std::make_error_code(std::errc::broken_pipe);
        bytes = bytes.subspan(static_cast<std::size_t>(count));
    }
    return {};
}

ChildEnd ChildProcess::end() {
    ChildEnd end;
    int status = 0;
    rusage usage{};
    bool killed = false;
    // A child that failed is usually ending already; one that still runs at the deadline is
    // killed.
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        const pid_t ended = ::wait4(pid_, &status, WNOHANG, &usage);
        if (ended == pid_) break;
        if (ended < 0 && errno != EINTR) {
            pid_ = -1;  // reaped elsewhere: how it ended is lost
            end.exit_code = -1;
            return end;
        }
        if (std::chrono::steady_clock::now() >= deadline_) {
            ::kill(pid_, SIGKILL);
            killed = true;
            while (::wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::microseconds>(2 * pause, std::chrono::milliseconds(20));
    }
    pid_ = -1;
    const double processor_seconds =
        static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (WIFEXITED(status)) {
        end.way = ChildEnd::Way::exited;
        end.exit_code = WEXITSTATUS(status);
    } else if (killed) {
        end.way = ChildEnd::Way::deadline;
    } else if (processor_seconds_ != 0 &&
               (WTERMSIG(status) == SIGXCPU ||
                (WTERMSIG(status) == SIGKILL && processor_seconds >= processor_seconds_))) {
        // SIGXCPU at the soft limit, SIGKILL at the hard one.
        end.way = ChildEnd::Way::processor_limit;
    } else {
        end.way = ChildEnd::Way::signal;
        end.signal = signal_name(WTERMSIG(status));
    }
    // Its start's words, if any: nothing else writes there, and the child is gone.
    ::fcntl(errors_, F_SETFL, O_NONBLOCK);
    char block[512];
    ssize_t count;
    while (end.early_errors.size() < 4096 &&
           ((count = ::read(errors_, block, sizeof block)) > 0 || (count < 0 && errno == EINTR))) {
        if (count > 0) end.early_errors.append(block, static_cast<std::size_t>(count));
    }
    return end;
}

}  // namespace veskaro::platform
