// The file primitives on Linux and other POSIX systems.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include "icon/platform/platform.h"

namespace veskaro::platform {
namespace fs = std::filesystem;

namespace {

std::error_code last_error() { return {errno != 0 ? errno : EIO, std::generic_category()}; }

// Opens with `flags` and wraps the descriptor in a stream; the descriptor is never inherited by
// a child process.
std::FILE* open_stream(const fs::path& path, int flags, const char* mode, std::error_code& error) {
    const int descriptor = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
    if (descriptor < 0) {
        error = last_error();
        return nullptr;
    }
    std::FILE* file = ::fdopen(descriptor, mode);
    if (file == nullptr) {
        error = last_error();
        ::close(descriptor);
    }
    return file;
}

}  // namespace

FileState file_state(const fs::path& path, std::error_code& error) {
    error.clear();
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) error = last_error();
        return {};
    }
    if (S_ISDIR(facts.st_mode)) return {FileKind::folder};
    if (!S_ISREG(facts.st_mode)) return {FileKind::other};
    return {FileKind::regular, (facts.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0,
            static_cast<std::uint64_t>(facts.st_size)};
}

bool same_file(const fs::path& a, const fs::path& b) {
    struct stat first {
    }, second{};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool standard_input_is(const fs::path& path) {
    struct stat input {
    }, file{};
    return ::fstat(STDIN_FILENO, &input) == 0 && S_ISREG(input.st_mode) &&
           ::stat(path.c_str(), &file) == 0 && input.st_dev == file.st_dev &&
           input.st_ino == file.st_ino;
}

fs::path final_target(const fs::path& path, std::error_code& error) {
    error.clear();
    fs::path current = path;
    // The limit Linux itself applies to a chain of links.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ignored;
        if (!fs::is_symlink(fs::symlink_status(current, ignored))) return current;
        fs::path link = fs::read_symlink(current, ignored);
        if (ignored) return current;
        current = link.is_absolute() ? link : current.parent_path() / link;
    }
    error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return path;
}

std::FILE* open_for_reading(const fs::path& path, std::error_code& error) {
    return open_stream(path, O_RDONLY, "rb", error);
}

std::FILE* open_for_writing(const fs::path& path, std::error_code& error) {
    return open_stream(path, O_WRONLY, "wb", error);
}

std::error_code check_writable(const fs::path& path) {
    // Opening is the one test that sees everything: permission bits, access lists, a read-only
    // mount, an immutable file. Non-blocking, so that no FIFO can hold us here.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) return last_error();
    ::close(descriptor);
    return {};
}

std::FILE* create_hidden_file(const fs::path& path, std::error_code& error) {
    return open_stream(path, O_WRONLY | O_CREAT | O_EXCL, "wb", error);
}

std::FILE* standard_input() { return stdin; }

std::FILE* standard_output() { return stdout; }

std::error_code with_broken_pipe_as_error(const std::function<std::error_code()>& write) {
    // A blocked SIGPIPE stays pending on this thread instead of ending the process, and write()
    // reports EPIPE; the pending signal is then taken away before the old mask returns, unless
    // one was pending already.
    sigset_t pipe_signal, previous, pending;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigemptyset(&pending);
    const bool was_pending = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
    const std::error_code error = write();
    if (error == std::errc::broken_pipe && !was_pending) {
        const timespec no_wait{0, 0};
        while (::sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return error;
}

std::error_code flush_to_disk(std::FILE* file) {
    if (std::fflush(file) != 0 || ::fsync(::fileno(file)) != 0) return last_error();
    return {};
}

std::error_code truncate_file(std::FILE* file, std::uint64_t size) {
    if (std::fflush(file) != 0 || ::ftruncate(::fileno(file), static_cast<off_t>(size)) != 0) {
        return last_error();
    }
    return {};
}

void take_over_metadata(std::FILE* temporary, const fs::path& replaced) {
    struct stat facts {};
    if (replaced.empty() || ::stat(replaced.c_str(), &facts) != 0) return;
    const int descriptor = ::fileno(temporary);
    // Owner and group first, because changing them may clear the set-ID bits. Only root may give
    // a file away; anyone may keep a group they belong to.
    if (::fchown(descriptor, facts.st_uid, facts.st_gid) != 0) {
        if (::fchown(descriptor, static_cast<uid_t>(-1), facts.st_gid) != 0) {
        }
    }
    if (::fchmod(descriptor, facts.st_mode & 07777) != 0) {
    }
}

std::error_code rename_over(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
    return {};
}

void flush_folder(const fs::path& folder) {
    const int descriptor =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    if (::fsync(descriptor) != 0) {
        // Some file systems cannot flush a folder; the rename has happened all the same.
    }
    ::close(descriptor);
}

void remove_file(const fs::path& path) { ::unlink(path.c_str()); }

std::string system_text(const std::error_code& error) { return error.message(); }

}  // namespace veskaro::platform
