// Landlock and a seccomp filter, each put up where the kernel has it and skipped where it does
// not. Linux only; the program is built where librsvg is, which is Linux.
#include "svg_helper/sandbox.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace veskaro::svg_helper {
namespace fs = std::filesystem;
namespace {

// --- Landlock ---------------------------------------------------------------------------------

// Every right over files this build knows of: whatever is not granted below is refused.
constexpr std::uint64_t landlock_rights_abi1 =
    LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_READ_FILE |
    LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
    LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
    LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
    LANDLOCK_ACCESS_FS_MAKE_SYM;

constexpr std::uint64_t landlock_read = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;

// The folders that drawing reads besides the document's own: the libraries loaded on demand
// (gdk-pixbuf's image loaders), the configuration of fontconfig and its fonts and caches, at
// the places fontconfig looks by default. A font in a folder configured elsewhere is not found,
// and text falls back to another font.
std::vector<fs::path> system_folders() {
    std::vector<fs::path> folders = {"/usr",   "/etc", "/lib",
                                     "/lib64", "/opt", "/var/cache/fontconfig"};
    const auto from_environment = [](const char* name) -> fs::path {
        const char* value = std::getenv(name);
        return value && *value ? fs::path(value) : fs::path();
    };
    const fs::path home = from_environment("HOME");
    const auto xdg = [&](const char* name, const char* fallback) {
        const fs::path set = from_environment(name);
        return set.empty() && !home.empty() ? home / fallback : set;
    };
    for (const fs::path& base : {xdg("XDG_DATA_HOME", ".local/share") / "fonts",
                                 xdg("XDG_CACHE_HOME", ".cache") / "fontconfig",
                                 xdg("XDG_CONFIG_HOME", ".config") / "fontconfig"}) {
        if (base.is_absolute()) folders.push_back(base);
    }
    if (!home.empty()) {
        folders.push_back(home / ".fonts");
        folders.push_back(home / ".fontconfig");
    }
    return folders;
}

bool enter_landlock(const fs::path& resource_folder) {
    const long abi =
        syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1) return false;
    std::uint64_t handled = landlock_rights_abi1;
    if (abi >= 2) handled |= LANDLOCK_ACCESS_FS_REFER;
    landlock_ruleset_attr attributes{};
    attributes.handled_access_fs = handled;
    const int ruleset =
        static_cast<int>(syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0));
    if (ruleset < 0) return false;

    std::vector<fs::path> readable = system_folders();
    if (!resource_folder.empty()) readable.push_back(resource_folder);
    for (const fs::path& folder : readable) {
        const int descriptor = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0) continue;  // a folder that is not there needs no rule
        landlock_path_beneath_attr rule{};
        rule.allowed_access = landlock_read;
        rule.parent_fd = descriptor;
        syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
        ::close(descriptor);
    }
    const bool entered = prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                         syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    ::close(ruleset);
    return entered;
}

// --- seccomp ----------------------------------------------------------------------------------

#if defined(__x86_64__)
constexpr std::uint32_t audit_arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t audit_arch = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t audit_arch = 0;  // no filter: its system call numbers are not listed
#endif

constexpr std::uint32_t offset_of_nr = offsetof(seccomp_data, nr);
constexpr std::uint32_t offset_of_arch = offsetof(seccomp_data, arch);
// The low 32 bits of an argument (flags fit in them), on a little-endian machine.
constexpr std::uint32_t offset_of_argument(int k) {
    return static_cast<std::uint32_t>(offsetof(seccomp_data, args) + 8 * k);
}

sock_filter statement(std::uint16_t code, std::uint32_t k) { return BPF_STMT(code, k); }
sock_filter jump(std::uint16_t code, std::uint32_t k, std::uint8_t if_true, std::uint8_t if_false) {
    return BPF_JUMP(code, k, if_true, if_false);
}
sock_filter fail_with(int error) {
    return statement(BPF_RET | BPF_K,
                     SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(error) & SECCOMP_RET_DATA));
}
sock_filter allow() { return statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW); }

// Where a system call is refused whatever its arguments, and with which error.
struct Refused {
    long number;
    int error;
};

const Refused refused_calls[] = {
    // No network, nor any other socket.
    {SYS_socket, EACCES},
    // No other program, no other process.
    {SYS_execve, EACCES},
    {SYS_execveat, EACCES},
#ifdef SYS_fork
    {SYS_fork, EPERM},
    {SYS_vfork, EPERM},
#endif
    // clone3 hides its flags in memory a filter cannot read; the C library then falls back to
    // clone, whose flags are checked below.
    {SYS_clone3, ENOSYS},
// Nothing written to, created in, or removed from the file system.
#ifdef SYS_creat
    {SYS_creat, EACCES},
    {SYS_mkdir, EACCES},
    {SYS_rmdir, EACCES},
    {SYS_rename, EACCES},
    {SYS_unlink, EACCES},
    {SYS_link, EACCES},
    {SYS_symlink, EACCES},
    {SYS_chmod, EACCES},
    {SYS_chown, EACCES},
    {SYS_lchown, EACCES},
    {SYS_mknod, EACCES},
#endif
    {SYS_openat2, ENOSYS},  // its flags, too, are in memory; the C library uses openat
    {SYS_mkdirat, EACCES},
    {SYS_renameat, EACCES},
    {SYS_renameat2, EACCES},
    {SYS_unlinkat, EACCES},
    {SYS_linkat, EACCES},
    {SYS_symlinkat, EACCES},
    {SYS_truncate, EACCES},
    {SYS_fchmodat, EACCES},
    {SYS_fchownat, EACCES},
    {SYS_mknodat, EACCES},
    {SYS_utimensat, EACCES},
    // Other processes, the machine, and ways around this filter.
    {SYS_ptrace, EPERM},
    {SYS_process_vm_readv, EPERM},
    {SYS_process_vm_writev, EPERM},
    {SYS_mount, EPERM},
    {SYS_umount2, EPERM},
    {SYS_pivot_root, EPERM},
    {SYS_chroot, EPERM},
    {SYS_unshare, EPERM},
    {SYS_setns, EPERM},
    {SYS_bpf, EPERM},
    {SYS_perf_event_open, EPERM},
    {SYS_userfaultfd, EPERM},
    {SYS_io_uring_setup, EPERM},
    {SYS_keyctl, EPERM},
    {SYS_add_key, EPERM},
    {SYS_request_key, EPERM},
    {SYS_init_module, EPERM},
    {SYS_finit_module, EPERM},
    {SYS_delete_module, EPERM},
    {SYS_kexec_load, EPERM},
    {SYS_reboot, EPERM},
    {SYS_swapon, EPERM},
    {SYS_swapoff, EPERM},
};

// A file may be opened for reading only.
constexpr std::uint32_t writing_flags = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;

std::vector<sock_filter> seccomp_program() {
    std::vector<sock_filter> program;
    // Another architecture's numbering (a 32-bit call on a 64-bit system) is never allowed.
    program.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offset_of_arch));
    program.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, audit_arch, 1, 0));
    program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    program.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offset_of_nr));
#if defined(__x86_64__)
    // The x32 numbering shares the architecture.
    program.push_back(jump(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1));
    program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
#endif
    for (const Refused& call : refused_calls) {
        program.push_back(
            jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call.number), 0, 1));
        program.push_back(fail_with(call.error));
    }
    // A new thread, and nothing else, may be cloned.
    program.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone, 0, 4));
    program.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offset_of_argument(0)));
    program.push_back(jump(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 0, 1));
    program.push_back(allow());
    program.push_back(fail_with(EPERM));
    // Files are opened for reading only.
    const auto read_only = [&](long number, int flags_argument) {
        program.push_back(
            jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(number), 0, 4));
        program.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offset_of_argument(flags_argument)));
        program.push_back(jump(BPF_JMP | BPF_JSET | BPF_K, writing_flags, 0, 1));
        program.push_back(fail_with(EACCES));
        program.push_back(allow());
    };
#ifdef SYS_open
    read_only(SYS_open, 1);
#endif
    read_only(SYS_openat, 2);
    program.push_back(allow());
    return program;
}

bool enter_seccomp() {
    if (audit_arch == 0) return false;
    std::vector<sock_filter> program = seccomp_program();
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    return syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &filter) == 0;
}

std::string outcome(bool succeeded) {
    return succeeded ? "allowed" : std::string("refused (") + std::strerror(errno) + ")";
}

}  // namespace

SandboxState enter_sandbox(const fs::path& resource_folder) {
    SandboxState state;
    state.landlock = enter_landlock(resource_folder);
    state.seccomp = enter_seccomp();
    return state;
}

std::string probe_sandbox(const fs::path& resource_folder) {
    const SandboxState state = enter_sandbox(resource_folder);
    std::string report;
    report += std::string("landlock: ") + (state.landlock ? "on" : "off") + "\n";
    report += std::string("seccomp: ") + (state.seccomp ? "on" : "off") + "\n";
    const auto try_open = [](const fs::path& path, int flags) {
        const int descriptor = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
        if (descriptor >= 0) ::close(descriptor);
        return outcome(descriptor >= 0);
    };
    report += "read in folder: " + try_open(resource_folder / "inside", O_RDONLY) + "\n";
    report +=
        "read outside: " + try_open(resource_folder.parent_path() / "outside", O_RDONLY) + "\n";
    report += "fifo in folder: " + try_open(resource_folder / "fifo", O_RDONLY) + "\n";
    report += "write in folder: " + try_open(resource_folder / "inside", O_WRONLY) + "\n";
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    report += "socket: " + outcome(socket >= 0) + "\n";
    if (socket >= 0) ::close(socket);
    const pid_t child = ::fork();
    if (child == 0) _exit(0);
    if (child > 0) ::waitpid(child, nullptr, 0);
    report += "fork: " + outcome(child >= 0) + "\n";
    return report;
}

}  // namespace veskaro::svg_helper
