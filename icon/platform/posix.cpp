// The file primitives on Linux and other POSIX systems.
#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <pthread.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "icon/platform/platform.h"

namespace veskaro::platform {
namespace fs = std::filesystem;

namespace {

std::error_code last_error() { return {errno != 0 ? errno : EIO, std::generic_category()}; }

// Opens with `flags`, relative to the folder `at` (AT_FDCWD for the current folder), and wraps
// the descriptor in a stream; the descriptor is never inherited by a child process.
std::FILE* open_stream(int at, const fs::path& path, int flags, const char* mode,
                       std::error_code& error) {
    const int descriptor = ::openat(at, path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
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

FileIdentity identity_of(const struct stat& facts) {
    return {static_cast<std::uint64_t>(facts.st_dev), static_cast<std::uint64_t>(facts.st_ino)};
}

}  // namespace

FileState file_state(const fs::path& path, std::error_code& error) {
    error.clear();
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            error = last_error();
            return {};
        }
        FileState missing;
        missing.link_to_nothing = ::lstat(path.c_str(), &facts) == 0 && S_ISLNK(facts.st_mode);
        return missing;
    }
    if (S_ISDIR(facts.st_mode)) return {FileKind::folder};
    if (!S_ISREG(facts.st_mode)) return {FileKind::other};
    return {FileKind::regular, (facts.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0,
            static_cast<std::uint64_t>(facts.st_size)};
}

std::optional<FileIdentity> file_identity(const fs::path& path) {
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0) return std::nullopt;
    return identity_of(facts);
}

std::optional<FileIdentity> standard_stream_identity(StandardStream stream) {
    struct stat facts {};
    const int descriptor = stream == StandardStream::input ? STDIN_FILENO : STDOUT_FILENO;
    if (::fstat(descriptor, &facts) != 0 || !S_ISREG(facts.st_mode)) return std::nullopt;
    return identity_of(facts);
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
    // Only opening a FIFO waits for a writer; once open, reading one that has none ends at once,
    // so reading goes on blocking as usual.
    std::FILE* file = open_stream(AT_FDCWD, path, O_RDONLY | O_NONBLOCK, "rb", error);
    if (file == nullptr) return nullptr;
    const int descriptor = ::fileno(file);
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return file;
}

bool is_reserved_name(const fs::path&) { return false; }

std::string file_name_key(const fs::path& name) {
    std::string key = name.native();
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

std::optional<std::uint64_t> open_file_limit() {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(files.rlim_cur);
}

namespace {

// The first number in the file `path` (a cgroup's limit, "max" when it has none, or its use),
// or none.
std::optional<std::uint64_t> number_in(const fs::path& path) {
    std::ifstream file(path);
    std::uint64_t number = 0;
    if (!(file >> number)) return std::nullopt;
    return number;
}

// What the cgroups of this process leave of their memory, the tightest of its own and its
// ancestors': memory.max less memory.current under cgroup v2, memory.limit_in_bytes less
// memory.usage_in_bytes under v1. A group named from outside the process's namespace, which it
// cannot see, is looked for up to the root it sees.
std::optional<std::uint64_t> cgroup_room() {
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    std::optional<std::uint64_t> room;
    const auto walk = [&](const fs::path& root, const std::string& group, const char* most_name,
                          const char* used_name) {
        for (fs::path folder = (root / group.substr(1)).lexically_normal();;
             folder = folder.parent_path()) {
            const auto most = number_in(folder / most_name);
            const auto used = number_in(folder / used_name);
            if (most && used) {
                const std::uint64_t left = *most > *used ? *most - *used : 0;
                room = room ? std::min(*room, left) : left;
            }
            if (folder == root || folder == folder.parent_path()) break;
        }
    };
    while (std::getline(groups, line)) {
        // "0::/path" under v2, "4:memory:/path" (the controllers listed) under v1.
        const std::size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string group = line.substr(second + 1);
        if (group.empty() || group[0] != '/') continue;
        if (controllers.empty()) {
            walk("/sys/fs/cgroup", group, "memory.max", "memory.current");
        } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
            walk("/sys/fs/cgroup/memory", group, "memory.limit_in_bytes", "memory.usage_in_bytes");
        }
    }
    return room;
}

// What RLIMIT_AS leaves beyond the address space this process holds now.
std::optional<std::uint64_t> address_space_room() {
    rlimit space{};
    if (::getrlimit(RLIMIT_AS, &space) != 0 || space.rlim_cur == RLIM_INFINITY) {
        return std::nullopt;
    }
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const std::uint64_t used = statm >> pages ? pages * page : 0;
    const auto most = static_cast<std::uint64_t>(space.rlim_cur);
    return most > used ? most - used : 0;
}

// The physical memory the system has available: MemAvailable, which counts what caches would
// give back, or the free pages where the system does not tell it.
std::optional<std::uint64_t> available_memory() {
    std::ifstream info("/proc/meminfo");
    std::string name;
    std::uint64_t kib = 0;
    while (info >> name >> kib) {
        if (name == "MemAvailable:") return kib * 1024;
        info.ignore(64, '\n');
    }
#ifdef _SC_AVPHYS_PAGES
    const long pages = ::sysconf(_SC_AVPHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && page > 0) {
        return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
    }
#endif
    return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> memory_room() {
    std::optional<std::uint64_t> room;
    for (const auto& limit : {address_space_room(), cgroup_room(), available_memory()}) {
        if (limit) room = room ? std::min(*room, *limit) : *limit;
    }
    return room;
}

void limit_allocator_arenas([[maybe_unused]] unsigned count) {
#ifdef __GLIBC__
    // Under a limit on the address space, which counts an arena's reservation whole whether it
    // is touched or not, the arenas keep to a quarter of it however many threads work: more, and
    // the reservations alone of the arenas that threads happen to open can leave no room for a
    // picture that fits.
    rlimit space{};
    if (::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) {
        constexpr std::uint64_t arena_bytes = std::uint64_t{64} << 20;
        const std::uint64_t room = static_cast<std::uint64_t>(space.rlim_cur) / 4 / arena_bytes;
        count = static_cast<unsigned>(std::min<std::uint64_t>(count, room));
    }
    ::mallopt(M_ARENA_MAX, static_cast<int>(std::max(1u, count)));
#endif
}

std::vector<fs::path> home_folders() {
    std::vector<fs::path> named;
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        named.emplace_back(home);
    }
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::string buffer(16384, '\0');
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && *found->pw_dir != '\0') {
        named.emplace_back(found->pw_dir);
    }
    std::vector<fs::path> folders;
    for (const fs::path& home : named) {
        std::error_code error;
        const fs::path real = fs::canonical(home, error);
        if (!error) folders.push_back(real);
    }
    return folders;
}

bool is_system_stream_name(const fs::path& path) {
    std::error_code error;
    const fs::path whole = fs::absolute(path, error).lexically_normal();
    if (error) return false;
    auto part = whole.begin();
    if (part == whole.end() || *part != whole.root_path() || ++part == whole.end()) return false;
    return *part == "dev" || *part == "proc";
}

std::FILE* open_for_writing(const fs::path& path, std::error_code& error) {
    return open_stream(AT_FDCWD, path, O_WRONLY, "wb", error);
}

std::error_code check_writable(const fs::path& path) {
    // Opening is the one test that sees everything: permission bits, access lists, a read-only
    // mount, an immutable file. Non-blocking, so that no FIFO can hold us here.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) return last_error();
    ::close(descriptor);
    return {};
}

std::error_code check_folder_writable(const fs::path& folder) {
    // With the effective IDs, as creating a file is judged; this sees access lists and a
    // read-only mount too.
    if (::faccessat(AT_FDCWD, folder.empty() ? "." : folder.c_str(), W_OK | X_OK, AT_EACCESS) !=
        0) {
        return last_error();
    }
    return {};
}

struct Folder::State {
    int descriptor = -1;
    std::error_code error;
};

Folder::Folder(const fs::path& path) : state_(std::make_unique<State>()) {
    const char* name = path.empty() ? "." : path.c_str();
    state_->descriptor = ::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#ifdef O_PATH
    // A folder that may be written but not listed opens for its names alone, which serves every
    // step but flush().
    if (state_->descriptor < 0 && errno == EACCES) {
        state_->descriptor = ::open(name, O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
#endif
    if (state_->descriptor < 0) state_->error = last_error();
}

Folder::~Folder() {
    if (state_->descriptor >= 0) ::close(state_->descriptor);
}

std::error_code Folder::error() const { return state_->error; }

std::FILE* Folder::create_hidden_file(const fs::path& name, bool& named, std::error_code& error) {
#ifdef O_TMPFILE
    // A file without a name can be given one later through /proc (linkat with AT_EMPTY_PATH
    // would need a capability); file systems that cannot make one say so, and get a named file.
    if (::access("/proc/self/fd", X_OK) == 0) {
        if (std::FILE* file =
                open_stream(state_->descriptor, ".", O_WRONLY | O_TMPFILE, "wb", error)) {
            named = false;
            return file;
        }
    }
#endif
    named = true;
    return open_stream(state_->descriptor, name, O_WRONLY | O_CREAT | O_EXCL, "wb", error);
}

std::error_code Folder::name_file(std::FILE* file, const fs::path& name) {
    const std::string link = "/proc/self/fd/" + std::to_string(::fileno(file));
    if (::linkat(AT_FDCWD, link.c_str(), state_->descriptor, name.c_str(), AT_SYMLINK_FOLLOW) !=
        0) {
        return last_error();
    }
    return {};
}

std::error_code Folder::rename_over(const fs::path& from, const fs::path& to) {
    if (::renameat(state_->descriptor, from.c_str(), state_->descriptor, to.c_str()) != 0) {
        return last_error();
    }
    return {};
}

void Folder::remove_file(const fs::path& name) { ::unlinkat(state_->descriptor, name.c_str(), 0); }

void Folder::flush() {
    if (::fsync(state_->descriptor) != 0) {
        // Some file systems cannot flush a folder; the rename has happened all the same.
    }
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

std::error_code seek_to(std::FILE* file, std::uint64_t offset) {
    if (::fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return last_error();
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

std::string system_text(const std::error_code& error) { return error.message(); }

}  // namespace veskaro::platform
