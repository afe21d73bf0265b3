// The operating system's file primitives that the icon core uses, one implementation per system
// (posix.cpp, windows.cpp). They word nothing: a failure comes back as the system's own error,
// and icon/messages.cpp words it as the user's sentence. An error is a std::errc value wherever
// the system's code has one, so that the common causes read the same on every system, and the
// system's own code otherwise.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace veskaro::platform {

// What a path names once symbolic links are followed. `other` is everything that is neither a
// regular file nor a folder: a device such as /dev/null or NUL, a FIFO, a socket.
enum class FileKind { missing, regular, folder, other };

struct FileState {
    FileKind kind = FileKind::missing;
    // No one may write it by its permission bits (POSIX) or it has the read-only attribute
    // (Windows). Meaningful for regular files only.
    bool read_only = false;
    // The length in bytes of a regular file.
    std::uint64_t size = 0;
    // A missing name that is itself a symbolic link, whose file does not exist.
    bool link_to_nothing = false;
};

// The state of `path`. A path that does not exist, or whose folder does not, is `missing` with
// no error; `error` is set when the system cannot tell.
FileState file_state(const std::filesystem::path& path, std::error_code& error);

// Which file a name leads to: its device or volume and its file number there, so that two names
// of one file (symbolic and hard links, other spellings) have the same identity.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file `path` leads to, or none when it cannot be reached.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

enum class StandardStream { input, output };

// The identity of the regular file a standard stream was redirected from or to, or none when it
// is anything else (a terminal, a pipe, a device, closed).
std::optional<FileIdentity> standard_stream_identity(StandardStream stream);

// The path that receives the content written to `path`: `path` itself, or for a symbolic link the
// file it finally points to, also when that file does not exist yet. `error` is set for a loop.
std::filesystem::path final_target(const std::filesystem::path& path, std::error_code& error);

// Opens an existing file for reading bytes. Opening never waits: a FIFO that no one writes is
// opened without blocking and then reads as empty, rather than holding the reader (a name
// swapped for a FIFO after it was looked at, say).
std::FILE* open_for_reading(const std::filesystem::path& path, std::error_code& error);

// Whether the last component of `path` is a name Windows keeps for a device (CON, PRN, AUX, NUL,
// COM1 to COM9, LPT1 to LPT9, CONIN$, CONOUT$, with any suffix, in any case) or one Windows would
// silently shorten (ending in a dot or a space). Such a name never leads to a file there; on
// other systems they are ordinary names and this is false.
bool is_reserved_name(const std::filesystem::path& path);

// Whether `path` names one of the system's own streams rather than a file in a folder: on POSIX
// a name in /dev or /proc (/dev/stdin, /dev/fd/63 of a shell's process substitution, /dev/zero),
// whose entries stand for devices, pipes already open and other processes' files. Never on
// Windows, whose devices have reserved names.
bool is_system_stream_name(const std::filesystem::path& path);

// Opens an existing file for writing bytes from its start, neither creating nor truncating it.
std::FILE* open_for_writing(const std::filesystem::path& path, std::error_code& error);

// Whether this process may open the existing file `path` for writing. A file that is only busy
// (open elsewhere without sharing, on Windows) counts as writable.
std::error_code check_writable(const std::filesystem::path& path);

// Whether this process may create files in the existing folder `folder` ("" for the current
// folder), as far as the system tells before trying.
std::error_code check_folder_writable(const std::filesystem::path& folder);

// A folder in which files are created, renamed and removed by their names alone. On POSIX it is
// held open, so that these steps stay in this one folder however long its path is (a path of
// nearly PATH_MAX bytes leaves no room for another name beside it) and wherever it moves
// meanwhile; on Windows the names are joined to its path, which the system takes at any length.
class Folder {
  public:
    // Opens `path` ("" for the current folder); error() tells whether that worked.
    explicit Folder(const std::filesystem::path& path);
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // The system's error when the folder could not be opened, or none.
    std::error_code error() const;

    // Creates a new, hidden file for writing bytes, to be called `name`. Where the system can
    // (Linux, on most file systems), the file has no name at all until name_file gives it one, so
    // that a process that ends before (killed, interrupted, a window closed during a job) leaves
    // nothing behind, and `named` is false. Elsewhere it is created as `name` at once and `named`
    // is true; that fails with std::errc::file_exists when the name is taken: a file that exists
    // is never opened or truncated. Hidden means a leading dot in the name on POSIX (the
    // caller's part) and the hidden attribute on Windows.
    std::FILE* create_hidden_file(const std::filesystem::path& name, bool& named,
                                  std::error_code& error);

    // Gives `file`, made by create_hidden_file without a name, the name `name` in this folder;
    // fails with std::errc::file_exists when the name is taken, which is never replaced.
    std::error_code name_file(std::FILE* file, const std::filesystem::path& name);

    // Moves the file `from` over `to`, both in this folder, in one step, so that `to` names
    // either the old or the new file and never neither. On Windows the move is written through
    // and retried for a short while when `to` is open elsewhere.
    std::error_code rename_over(const std::filesystem::path& from, const std::filesystem::path& to);

    // Removes the file `name`, if it can.
    void remove_file(const std::filesystem::path& name);

    // Asks the system to put the folder's entries on the disk, so that a rename in it survives
    // a power cut. Best effort; nothing to do where the rename itself is written through.
    void flush();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Standard input and output, switched to binary mode where the system has a text mode.
std::FILE* standard_input();
std::FILE* standard_output();

// Runs `write` so that writing to a pipe whose reader has gone fails with an error instead of
// ending the process (POSIX's SIGPIPE), on this thread only.
std::error_code with_broken_pipe_as_error(const std::function<std::error_code()>& write);

// Flushes the stream and asks the system to put the file's bytes on the disk.
std::error_code flush_to_disk(std::FILE* file);

// Moves the file's position to `offset` bytes from its start, at any offset the file system
// takes (beyond 2 GiB on every system).
std::error_code seek_to(std::FILE* file, std::uint64_t offset);

// Cuts the file to `size` bytes.
std::error_code truncate_file(std::FILE* file, std::uint64_t size);

// Gives the written temporary file what the file at `replaced` has, or when there is none what a
// new file gets: owner, group and permission bits on POSIX (the owner only where the system
// allows it, that is as root), the attributes on Windows, which also lifts the hidden mark.
// Best effort: a file that keeps the defaults is still the right icon.
void take_over_metadata(std::FILE* temporary, const std::filesystem::path& replaced);

// A file name as the folder's file system compares it, so that two names with one key name one
// file: on Windows the name in the system's own upper case (LCMapStringEx, the mapping its file
// systems use to ignore case: "ä" and "Ä", full-width "ａ" and "Ａ", "σ" and "Σ" are one); on
// other systems the name with ASCII letters in lower case, since macOS and the FAT file systems
// of memory cards ignore their case. UTF-8 in and out.
std::string file_name_key(const std::filesystem::path& name);

// How many files this process may hold open at once, where the system sets such a limit
// (RLIMIT_NOFILE's soft limit on POSIX); none on Windows, whose handles are bounded by memory.
std::optional<std::uint64_t> open_file_limit();

// How many more bytes of memory this process may take, where the system tells: the least of what
// its limits leave and the physical memory available. On POSIX, RLIMIT_AS's soft limit less the
// address space in use, each cgroup's limit (the process's and its ancestors': memory.max less
// memory.current, or under cgroup v1 memory.limit_in_bytes less memory.usage_in_bytes), and the
// system's available memory (MemAvailable on Linux); on Windows, the job object's limits on the
// process and the job less what they use, the virtual address space left and the physical memory
// available (GlobalMemoryStatusEx). None when none of them can be told.
std::optional<std::uint64_t> memory_room();

// Lets the memory allocator keep no more than `count` arenas, where it keeps one for each thread
// that allocates (glibc's, whose arenas each reserve 64 MiB of address space and keep what they
// grew to): threads beyond share them; under a limit on the address space, no more than a
// quarter of it in arenas. Best effort; nothing to do elsewhere (Windows' heap is one
// for the process).
void limit_allocator_arenas(unsigned count);

// The user's home folders as the system names them, real paths with every link followed: on POSIX
// $HOME and the account's home, on Windows %USERPROFILE% and %HOMEDRIVE%%HOMEPATH%. Those that do
// not exist are left out.
std::vector<std::filesystem::path> home_folders();

// The system's own text for an error, as UTF-8.
std::string system_text(const std::error_code& error);

#ifdef _WIN32
// A Windows error code (GetLastError()) as the portable condition where messages.cpp words the
// cause itself (ERROR_ACCESS_DENIED as errc::permission_denied, say), else as itself in the system
// category.
std::error_code windows_error(unsigned long code);
#endif

}  // namespace veskaro::platform
