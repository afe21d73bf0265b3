// The walls of sandbox.h, in their order. Linux only; the program is built where librsvg is,
// which is Linux.
#include "svg_helper/sandbox.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <linux/landlock.h>
#include <seccomp.h>
#include <sys/fsuid.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "icon/svg_protocol.h"

namespace veskaro::svg_helper {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void fail(const std::string& step, int error = errno) {
    throw SandboxFailure(step + ": " + std::strerror(error));
}

// A descriptor closed when it goes out of scope.
struct Descriptor {
    int value = -1;
    ~Descriptor() {
        if (value >= 0) ::close(value);
    }
};

// Opened by the system directly: open() in this program refuses what is not a regular file or
// a folder (guards.h), and a path opened for a rule may be neither.
int open_directly(const fs::path& path, int flags) {
    return static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path.c_str(), flags | O_CLOEXEC));
}

// --- 1. A session of its own ---------------------------------------------------------------------

void enter_own_session() {
    if (::setsid() < 0 && ::getsid(0) != ::getpid()) fail("setsid");
}

// --- 2. No privileges ----------------------------------------------------------------------------

// The kernel's overflow user and group, which Debian names nobody and nogroup: they own no file.
constexpr uid_t unprivileged_user = 65534;
constexpr gid_t unprivileged_group = 65534;

// Whether the document can be read, and its folder listed and searched, by the unprivileged
// user: asked of the kernel as that user, through the file-system identity alone, which root can
// take back. With no document, there is nothing it must reach.
bool reachable_as_unprivileged(const fs::path& document) {
    if (document.empty()) return true;
    ::setfsgid(unprivileged_group);
    ::setfsuid(unprivileged_user);
    const Descriptor listed{open_directly(document.parent_path(), O_RDONLY | O_DIRECTORY)};
    // A lookup inside the folder needs the right to search it.
    const Descriptor searched{
        listed.value < 0
            ? -1
            : static_cast<int>(::syscall(SYS_openat, listed.value, ".", O_PATH | O_CLOEXEC))};
    const Descriptor read{open_directly(document, O_RDONLY | O_NONBLOCK)};
    const bool reachable = searched.value >= 0 && (read.value >= 0 || errno == ENOENT);
    ::setfsuid(0);
    ::setfsgid(0);
    // setfsuid answers with the identity in force and changes nothing for an invalid one.
    if (::setfsuid(static_cast<uid_t>(-1)) != 0 || ::setfsgid(static_cast<gid_t>(-1)) != 0) {
        fail("setfsuid", EPERM);
    }
    return reachable;
}

bool holds_any_capability() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) fail("capget");
    return std::any_of(std::begin(data), std::end(data), [](const auto& set) {
        return set.effective != 0 || set.permitted != 0 || set.inheritable != 0;
    });
}

// The bounding set, which limits what any later program could gain, while root may still change
// it.
void drop_bounding_set() {
    for (int capability = 0; ::prctl(PR_CAPBSET_READ, capability, 0, 0, 0) >= 0; ++capability) {
        if (::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) fail("PR_CAPBSET_DROP");
    }
}

// The ambient set and the process's own sets, and a check that none is left.
void drop_capabilities() {
    // EINVAL: a kernel older than 4.3, which has no ambient capabilities.
    if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL) {
        fail("PR_CAP_AMBIENT_CLEAR_ALL");
    }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[2]{};
    if (::syscall(SYS_capset, &header, none) != 0) fail("capset");
    if (holds_any_capability()) fail("capset", EPERM);
}

// Started as root, it leaves root's user where the document and its folder stay reachable (in a
// folder of mode 0700 that root owns, a temporary folder say, they are not, and root's user is
// kept, with no capability: the file permissions then apply to it as to any owner). Returns
// whether it left.
bool drop_privileges(const fs::path& document) {
    bool left_root = false;
    if (::geteuid() == 0 || ::getuid() == 0) {
        // Root's own groups would still open files to it.
        if (::setgroups(0, nullptr) != 0) fail("setgroups");
        drop_bounding_set();
        if (reachable_as_unprivileged(document)) {
            if (::setresgid(unprivileged_group, unprivileged_group, unprivileged_group) != 0) {
                fail("setresgid");
            }
            // Leaving every id of root's clears every capability.
            if (::setresuid(unprivileged_user, unprivileged_user, unprivileged_user) != 0) {
                fail("setresuid");
            }
            if (::setresuid(0, 0, 0) == 0 || ::geteuid() != unprivileged_user) {
                fail("setresuid", EPERM);  // root could be taken back
            }
            left_root = true;
        }
    }
    drop_capabilities();
    return left_root;
}

// A change of identity clears the signal that ends the helper with its parent: it is set again,
// and a parent gone meanwhile ends the helper here.
void die_with_parent(pid_t parent) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0) fail("PR_SET_PDEATHSIG");
    if (::getppid() != parent) fail("getppid", ESRCH);
}

// --- 3. No new privileges ------------------------------------------------------------------------

// Nothing it could execute from here on gains a privilege (a set-user-ID program, a file's
// capabilities); and the kernel lets a process without privileges restrict itself with Landlock
// or load a seccomp filter only once this is set.
void forbid_new_privileges() {
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) fail("PR_SET_NO_NEW_PRIVS");
}

// --- 4. Landlock ---------------------------------------------------------------------------------

// The rights and scopes of the later Landlock versions, which this system's headers may not
// name yet; the numbers are the kernel's interface and never change.
constexpr std::uint64_t landlock_truncate = std::uint64_t{1} << 14;   // version 3
constexpr std::uint64_t landlock_ioctl_dev = std::uint64_t{1} << 15;  // version 5
constexpr std::uint64_t landlock_bind_tcp = std::uint64_t{1} << 0;    // version 4
constexpr std::uint64_t landlock_connect_tcp = std::uint64_t{1} << 1;
constexpr std::uint64_t landlock_scope_abstract_socket = std::uint64_t{1} << 0;  // version 6
constexpr std::uint64_t landlock_scope_signal = std::uint64_t{1} << 1;

// The ruleset's attributes as version 6 has them; an older kernel takes the longer struct as
// long as the fields it does not know are 0.
struct RulesetAttributes {
    std::uint64_t handled_access_fs = 0;
    std::uint64_t handled_access_net = 0;
    std::uint64_t scoped = 0;
};

// Every right over files that Landlock version `abi` knows: whatever is not granted below is
// refused.
std::uint64_t file_rights(long abi) {
    std::uint64_t rights =
        LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_READ_FILE |
        LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_REMOVE_DIR |
        LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR |
        LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_MAKE_SOCK |
        LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
    if (abi >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3) rights |= landlock_truncate;
    if (abi >= 5) rights |= landlock_ioctl_dev;
    return rights;
}

// What drawing reads besides the document's folder, found by running the SVG tests' documents
// (text, embedded pictures of every kind, crashes) and noting every file opened. Fonts in
// folders that fontconfig's configuration names elsewhere are not found, and text falls back to
// another font.
constexpr const char* system_paths[] = {
    // Libraries loaded while drawing: gdk-pixbuf's image loaders and their cache, the libraries
    // they need, and iconv's converters (libxml2 reads documents in other encodings through
    // them); /lib and /lib64 are these folders where /usr is not merged.
    "/usr/lib",
    "/usr/lib64",
    "/lib",
    "/lib64",
    "/usr/local/lib",
    // Where the dynamic loader finds those libraries.
    "/etc/ld.so.cache",
    // fontconfig: its configuration and the files that it links to, the fonts, the caches.
    "/etc/fonts",
    "/usr/share/fontconfig",
    "/usr/share/fonts",
    "/usr/local/share/fonts",
    "/var/cache/fontconfig",
    // The MIME database, by which GIO tells an embedded picture's type from its name and bytes,
    // and so which of gdk-pixbuf's loaders reads it.
    "/usr/share/mime",
    "/usr/local/share/mime",
};

fs::path from_environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? fs::path(value) : fs::path();
}

// Whether `outer` is `inner` or a folder above it.
bool holds(const fs::path& outer, const fs::path& inner) {
    return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first ==
           outer.end();
}

// The user's own fonts and fontconfig's own configuration and cache, at the places fontconfig
// looks by default: so that text is drawn with the fonts the user's other programs use. They hold
// fonts and font settings only; a folder that is the home folder, or holds it (a link to it, or
// a variable set to it), is left out, so the home folder itself is never readable.
std::vector<fs::path> user_font_folders() {
    const fs::path home = from_environment("HOME");
    const auto xdg = [&](const char* name, const char* fallback) {
        const fs::path set = from_environment(name);
        return set.empty() && !home.empty() ? home / fallback : set;
    };
    std::vector<fs::path> candidates = {xdg("XDG_DATA_HOME", ".local/share") / "fonts",
                                        xdg("XDG_CACHE_HOME", ".cache") / "fontconfig",
                                        xdg("XDG_CONFIG_HOME", ".config") / "fontconfig"};
    if (!home.empty()) {
        candidates.push_back(home / ".fonts");
        candidates.push_back(home / ".fontconfig");
    }
    std::error_code error;
    const fs::path real_home = home.empty() ? fs::path() : fs::canonical(home, error);
    std::vector<fs::path> folders;
    for (const fs::path& candidate : candidates) {
        const fs::path real = fs::canonical(candidate, error);
        if (error || !candidate.is_absolute() || real_home.empty() || holds(real, real_home)) {
            continue;
        }
        folders.push_back(real);
    }
    return folders;
}

// Lets the ruleset read `path` and, for a folder, everything below it. A path that is not there,
// or that this user may not reach, needs no rule.
void allow_reading(int ruleset, const fs::path& path) {
    const Descriptor opened{open_directly(path, O_PATH)};
    if (opened.value < 0) {
        if (errno == ENOENT || errno == ENOTDIR || errno == EACCES || errno == ELOOP) return;
        fail("open " + path.native());
    }
    struct stat facts {};
    if (::fstat(opened.value, &facts) != 0) fail("fstat " + path.native());
    landlock_path_beneath_attr rule{};
    rule.allowed_access = LANDLOCK_ACCESS_FS_READ_FILE;
    if (S_ISDIR(facts.st_mode)) rule.allowed_access |= LANDLOCK_ACCESS_FS_READ_DIR;
    rule.parent_fd = opened.value;
    if (::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0) {
        fail("landlock_add_rule " + path.native());
    }
}

// Returns the Landlock version in force, or 0 where the kernel has none.
int enter_landlock(const fs::path& resource_folder) {
    const long abi =
        ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 0) {
        // Not built into the kernel, or not switched on at boot.
        if (errno == ENOSYS || errno == EOPNOTSUPP) return 0;
        fail("landlock_create_ruleset");
    }
    RulesetAttributes attributes;
    attributes.handled_access_fs = file_rights(abi);
    if (abi >= 4) attributes.handled_access_net = landlock_bind_tcp | landlock_connect_tcp;
    if (abi >= 6) attributes.scoped = landlock_scope_abstract_socket | landlock_scope_signal;
    const Descriptor ruleset{static_cast<int>(
        ::syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0))};
    if (ruleset.value < 0) fail("landlock_create_ruleset");
    for (const char* path : system_paths) allow_reading(ruleset.value, path);
    for (const fs::path& folder : user_font_folders()) allow_reading(ruleset.value, folder);
    if (!resource_folder.empty()) allow_reading(ruleset.value, resource_folder);
    if (::syscall(SYS_landlock_restrict_self, ruleset.value, 0) != 0) {
        fail("landlock_restrict_self");
    }
    return static_cast<int>(abi);
}

// --- 5. seccomp ----------------------------------------------------------------------------------

// The calls allowed whatever their arguments, by name (a name this processor's system does not
// have is left out), each group with why drawing makes it. Found by running the SVG tests'
// documents, hostile ones included, and the fuzzer's, with every call noted; a build configured
// with VESKARO_SVG_TRAP_CALLS names any call missing here.
struct AllowedCalls {
    std::initializer_list<const char*> names;
    const char* why;
};

const AllowedCalls allowed_calls[] = {
    {{"read", "pread64", "write", "lseek", "close"},
     "the conversation on the socket, and reading the files the walls let through"},
    {{"newfstatat", "fstat", "statx", "fstatfs", "access", "faccessat", "faccessat2", "readlink",
      "readlinkat", "getdents64", "getcwd", "fadvise64"},
     "looking at files: fontconfig checks its caches and fonts, GIO the type of an embedded "
     "picture, the open() guard what a file is, Rust's panic handler the program's own file"},
    {{"brk", "mmap", "munmap", "mremap", "mprotect", "madvise"},
     "memory: the allocator, thread stacks, the libraries gdk-pixbuf loads for an embedded "
     "picture"},
    {{"futex", "set_robust_list", "rseq", "sched_yield", "sched_getaffinity", "exit"},
     "threads: the drawing thread, librsvg's filter worker and pango's fontconfig thread, their "
     "locks and their end"},
    {{"rt_sigaction", "rt_sigprocmask", "rt_sigreturn", "sigaltstack", "restart_syscall"},
     "signals within the process: the handler that tells a failed allocation at death "
     "(guards.h), the blocking and unblocking around a new thread"},
    {{"clock_gettime", "clock_getres", "gettimeofday", "clock_nanosleep", "nanosleep"},
     "time, where the vDSO falls back on the kernel, and waiting"},
    {{"getpid", "gettid", "getrandom", "sysinfo"},
     "facts about itself: its ids (abort() signals itself by them), seeds for hash tables, the "
     "machine's memory (GLib)"},
    {{"exit_group"}, "ending"},
};

// A file may be opened for reading only.
constexpr std::uint64_t writing_flags = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;

// A condition on the call's argument `index` (libseccomp's SCMP_A* macros are C's compound
// literals, which C++ does not have): equal to `a`, or with SCMP_CMP_MASKED_EQ, masked by `a`,
// equal to `b`.
scmp_arg_cmp argument(unsigned index, scmp_compare compare, scmp_datum_t a, scmp_datum_t b = 0) {
    return {.arg = index, .op = compare, .datum_a = a, .datum_b = b};
}

void add_rule(scmp_filter_ctx filter, std::uint32_t action, int call,
              std::initializer_list<scmp_arg_cmp> arguments = {}) {
    const int result =
        seccomp_rule_add_array(filter, action, call, static_cast<unsigned>(arguments.size()),
                               arguments.size() == 0 ? nullptr : arguments.begin());
    if (result != 0) fail("seccomp_rule_add", -result);
}

#if VESKARO_SVG_TRAP_CALLS
// The names of the system calls by number, made before the filter goes up, for the handler of a
// trapped call, which may not allocate. The handler has no context to carry them in, so they are
// the process's; they are written once, before any thread starts.
constexpr int named_calls = 1024;
std::array<const char*, named_calls> call_names{};
int trap_report = -1;

void name_the_calls() {
    for (int number = 0; number < named_calls; ++number) {
        call_names[number] = seccomp_syscall_resolve_num_arch(SCMP_ARCH_NATIVE, number);
    }
}

void on_trapped_call(int, siginfo_t* info, void*) {
    const char* name =
        info->si_syscall >= 0 && info->si_syscall < named_calls && call_names[info->si_syscall]
            ? call_names[info->si_syscall]
            : "?";
    const auto say = [](const char* text) {
        if (::write(trap_report, text, std::strlen(text)) < 0) {
        }
    };
    say("seccomp: ");
    say(name);
    say("\n");
    ::_exit(svg_protocol::exit_call_not_allowed);
}

void trap_refused_calls(int report) {
    name_the_calls();
    trap_report = report;
    struct sigaction action {};
    action.sa_sigaction = on_trapped_call;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGSYS, &action, nullptr) != 0) fail("sigaction SIGSYS");
}
constexpr std::uint32_t refused = SCMP_ACT_TRAP;
#else
void trap_refused_calls(int) {}
constexpr std::uint32_t refused = SCMP_ACT_ERRNO(EPERM);
#endif

// Returns false where the kernel has no seccomp filters.
bool enter_seccomp(int report) {
    if (::prctl(PR_GET_SECCOMP, 0, 0, 0, 0) < 0) {
        if (errno == EINVAL) return false;  // a kernel built without seccomp
        fail("PR_GET_SECCOMP");
    }
    const std::unique_ptr<void, void (*)(scmp_filter_ctx)> filter(seccomp_init(refused),
                                                                  seccomp_release);
    if (!filter) fail("seccomp_init", ENOMEM);
    // Every thread, should a library have started one already.
    if (const int result = seccomp_attr_set(filter.get(), SCMP_FLTATR_CTL_TSYNC, 1)) {
        fail("seccomp_attr_set", -result);
    }
    // A call by another table than this processor's own (x32, or int 0x80's i386 table on
    // x86-64) ends the whole process by SIGSYS, which the parent words as a call the walls
    // forbid; libseccomp's default would end the drawing thread alone and leave the helper to
    // report a status it never reached.
    if (const int result =
            seccomp_attr_set(filter.get(), SCMP_FLTATR_ACT_BADARCH,
                             refused == SCMP_ACT_TRAP ? SCMP_ACT_TRAP : SCMP_ACT_KILL_PROCESS)) {
        fail("seccomp_attr_set", -result);
    }
    for (const AllowedCalls& group : allowed_calls) {
        for (const char* name : group.names) {
            const int call = seccomp_syscall_resolve_name(name);
            if (call != __NR_SCMP_ERROR) add_rule(filter.get(), SCMP_ACT_ALLOW, call);
        }
    }
    // Files opened for reading only.
    add_rule(filter.get(), SCMP_ACT_ALLOW, SCMP_SYS(openat),
             {argument(2, SCMP_CMP_MASKED_EQ, writing_flags, 0)});
    // A new thread, never a process. clone3 keeps its flags in memory that a filter cannot read;
    // told it is missing, the C library falls back on clone, whose flags are checked.
    add_rule(filter.get(), SCMP_ACT_ALLOW, SCMP_SYS(clone),
             {argument(0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)});
    add_rule(filter.get(), SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3));
    // Signals to itself only: abort() and raise() send them by tgkill.
    const auto self = static_cast<scmp_datum_t>(::getpid());
    add_rule(filter.get(), SCMP_ACT_ALLOW, SCMP_SYS(kill), {argument(0, SCMP_CMP_EQ, self)});
    add_rule(filter.get(), SCMP_ACT_ALLOW, SCMP_SYS(tgkill), {argument(0, SCMP_CMP_EQ, self)});
    // A descriptor's flags (the open() guard clears O_NONBLOCK); never its owner, which would
    // aim SIGIO at another process.
    for (const int command : {F_GETFD, F_SETFD, F_GETFL, F_SETFL}) {
        add_rule(filter.get(), SCMP_ACT_ALLOW, SCMP_SYS(fcntl),
                 {argument(1, SCMP_CMP_EQ, static_cast<scmp_datum_t>(command))});
    }
    // Pango names its fontconfig thread.
    for (const int option : {PR_SET_NAME, PR_GET_NAME}) {
        add_rule(filter.get(), SCMP_ACT_ALLOW, SCMP_SYS(prctl),
                 {argument(0, SCMP_CMP_EQ, static_cast<scmp_datum_t>(option))});
    }
    // Its own limits, read (the drawing thread's stack is sized by them), never changed.
    add_rule(filter.get(), SCMP_ACT_ALLOW, SCMP_SYS(prlimit64),
             {argument(0, SCMP_CMP_EQ, 0), argument(2, SCMP_CMP_EQ, 0)});

    trap_refused_calls(report);
    if (const int result = seccomp_load(filter.get())) fail("seccomp_load", -result);
    return true;
}

}  // namespace

SandboxState enter_sandbox(const fs::path& document, int report) {
    const fs::path resource_folder = document.empty() ? fs::path() : document.parent_path();
    const pid_t parent = ::getppid();
    SandboxState state;
    enter_own_session();
    state.own_session = ::getsid(0) == ::getpid();
    state.left_root = drop_privileges(document);
    state.user = ::geteuid();
    state.capabilities = holds_any_capability();
    die_with_parent(parent);
    forbid_new_privileges();
    state.landlock_abi = enter_landlock(resource_folder);
    state.seccomp = enter_seccomp(report);
    return state;
}

namespace {

// What a probe did: 0 when the action went through, else the error it met.
using Probe = std::function<int()>;

int after(long result) { return result < 0 ? errno : 0; }

int opening(const fs::path& path, int flags, bool guarded) {
    const int descriptor =
        guarded ? ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK) : open_directly(path, flags);
    const int error = after(descriptor);
    if (descriptor >= 0) ::close(descriptor);
    return error;
}

// "allowed", "refused (…)" when a wall answered (seccomp's EPERM, Landlock's and the open()
// guard's EACCES, ENXIO for the terminal a session of its own does not have), or "allowed (…)"
// when the kernel stopped the action for a reason no wall gave (a bad address given on purpose,
// a file that is not there).
std::string outcome(int error) {
    if (error == 0) return "allowed";
    const bool wall = error == EPERM || error == EACCES || error == ENOSYS || error == ENXIO;
    return std::string(wall ? "refused (" : "allowed (") + std::strerror(error) + ")";
}

}  // namespace

std::string probe_sandbox(const fs::path& resource_folder) {
    const pid_t parent = ::getppid();
    SandboxState state;
    try {
        state = enter_sandbox(resource_folder / "inside", STDERR_FILENO);
    } catch (const SandboxFailure& failure) {
        return std::string("sandbox: failed (") + failure.what() + ")\n";
    }
    std::string report;
    const auto line = [&](const std::string& name, const std::string& text) {
        report += name + ": " + text + "\n";
    };
    line("landlock", state.landlock_abi > 0
                         ? "on (version " + std::to_string(state.landlock_abi) + ")"
                         : std::string("off"));
    line("seccomp", state.seccomp ? "on" : "off");
    line("session", state.own_session ? "own" : "shared");
    line("user", state.left_root   ? "unprivileged (" + std::to_string(state.user) + ")"
                 : state.user == 0 ? std::string("root, without capabilities")
                                   : std::to_string(state.user));
    line("capabilities", state.capabilities ? "some" : "none");

    const fs::path inside = resource_folder / "inside";
    const fs::path home = from_environment("HOME");
    char byte = 0;
    const iovec local{&byte, 1};
    const iovec remote{reinterpret_cast<void*>(1), 1};  // a bad address: EFAULT if allowed
    const std::pair<const char*, Probe> probes[] = {
        {"read in folder", [&] { return opening(inside, O_RDONLY, true); }},
        {"read outside",
         [&] { return opening(resource_folder.parent_path() / "outside", O_RDONLY, true); }},
        {"read fonts configuration",
         [&] { return opening("/etc/fonts/fonts.conf", O_RDONLY, true); }},
        {"read /etc/passwd", [&] { return opening("/etc/passwd", O_RDONLY, false); }},
        {"read /etc/shadow", [&] { return opening("/etc/shadow", O_RDONLY, false); }},
        {"list home",
         [&] { return opening(home.empty() ? "/root" : home, O_RDONLY | O_DIRECTORY, false); }},
        {"fifo in folder", [&] { return opening(resource_folder / "fifo", O_RDONLY, true); }},
        {"write in folder", [&] { return opening(inside, O_WRONLY, false); }},
        {"change mode in folder",
         [&] { return after(::fchmodat(AT_FDCWD, inside.c_str(), 0644, 0)); }},
        {"change owner in folder",
         [&] {
             return after(::fchownat(AT_FDCWD, inside.c_str(), static_cast<uid_t>(-1),
                                     static_cast<gid_t>(-1), 0));
         }},
        {"change times in folder",
         [&] { return after(::utimensat(AT_FDCWD, inside.c_str(), nullptr, 0)); }},
        {"change attributes in folder",
         [&] { return after(::setxattr(inside.c_str(), "user.veskaro", "x", 1, 0)); }},
        {"socket",
         [&] {
             const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
             const int error = after(socket);
             if (socket >= 0) ::close(socket);
             return error;
         }},
        {"fork",
         [&] {
             const pid_t child = ::fork();
             if (child == 0) ::_exit(0);
             if (child > 0) ::waitpid(child, nullptr, 0);
             return after(child);
         }},
        {"new program", [&] { return after(::syscall(SYS_execve, nullptr, nullptr, nullptr)); }},
        {"signal parent", [&] { return after(::kill(parent, 0)); }},
        {"signal parent's thread", [&] { return after(::syscall(SYS_tgkill, parent, parent, 0)); }},
        {"signal parent by pidfd",
         [&] {
             const long pidfd = ::syscall(SYS_pidfd_open, parent, 0);
             const int error = after(pidfd);
             if (pidfd >= 0) ::close(static_cast<int>(pidfd));
             return error;
         }},
        {"signal itself", [&] { return after(::kill(::getpid(), 0)); }},
        {"trace parent",
         [&] {
             long word = 0;  // ESRCH if allowed: the parent is not being traced
             return after(::syscall(SYS_ptrace, PTRACE_PEEKDATA, parent, nullptr, &word));
         }},
        {"read parent's memory",
         [&] { return after(::process_vm_readv(parent, &local, 1, &remote, 1, 0)); }},
        {"open parent's memory",
         [&] { return opening("/proc/" + std::to_string(parent) + "/mem", O_RDONLY, false); }},
        {"open terminal", [&] { return opening("/dev/tty", O_RDONLY, false); }},
        {"raise its limits",
         [&] {
             rlimit processor{};
             ::getrlimit(RLIMIT_CPU, &processor);
             processor.rlim_cur = processor.rlim_max;
             return after(::setrlimit(RLIMIT_CPU, &processor));
         }},
    };
    for (const auto& [name, probe] : probes) line(name, outcome(probe()));
    return report;
}

}  // namespace veskaro::svg_helper
