// The file primitives on Windows, through the wide-character calls that take every Unicode path.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cwctype>
#include <string>

#include "icon/platform/platform.h"
#include "icon/platform/windows_handle.h"

namespace veskaro::platform {
namespace fs = std::filesystem;

std::error_code windows_error(unsigned long code) {
    switch (code) {
        case ERROR_ACCESS_DENIED:
            return std::make_error_code(std::errc::permission_denied);
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return std::make_error_code(std::errc::no_such_file_or_directory);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return std::make_error_code(std::errc::no_space_on_device);
        case ERROR_FILENAME_EXCED_RANGE:
            return std::make_error_code(std::errc::filename_too_long);
        case ERROR_WRITE_PROTECT:
            return std::make_error_code(std::errc::read_only_file_system);
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE:
            return std::make_error_code(std::errc::device_or_resource_busy);
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return std::make_error_code(std::errc::file_exists);
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
        case ERROR_PIPE_NOT_CONNECTED:
            return std::make_error_code(std::errc::broken_pipe);
        case ERROR_CANT_RESOLVE_FILENAME:
            return std::make_error_code(std::errc::too_many_symbolic_link_levels);
        default:
            return {static_cast<int>(code), std::system_category()};
    }
}

namespace {

std::error_code last_windows_error() { return windows_error(GetLastError()); }

std::error_code last_c_library_error() {
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

// A path longer than MAX_PATH reaches the system only in the extended form \\?\, which takes an
// absolute path literally (no "..", no device names such as NUL), so shorter paths stay as given.
std::wstring system_path(const fs::path& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    if (error || absolute.native().size() < MAX_PATH) return path.native();
    fs::path normal = absolute.lexically_normal();
    const std::wstring full = normal.make_preferred().native();
    if (full.starts_with(LR"(\\?\)")) return full;
    if (full.starts_with(LR"(\\)")) return LR"(\\?\UNC\)" + full.substr(2);
    return LR"(\\?\)" + full;
}

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens for questions only: no access to the content, so no other program's sharing mode stands
// in the way; folders too.
HANDLE open_for_questions(const fs::path& path) {
    return CreateFileW(system_path(path).c_str(), 0, share_all, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::FILE* open_stream(const fs::path& path, DWORD access, DWORD share, DWORD disposition,
                       DWORD attributes, const char* mode, std::error_code& error) {
    const HANDLE handle = CreateFileW(system_path(path).c_str(), access, share, nullptr,
                                      disposition, attributes, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = last_windows_error();
        return nullptr;
    }
    const int flags = (access & GENERIC_WRITE) != 0 ? _O_WRONLY : _O_RDONLY;
    const int descriptor =
        _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), flags | _O_BINARY);
    if (descriptor < 0) {
        error = last_c_library_error();
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, mode);
    if (file == nullptr) {
        error = last_c_library_error();
        _close(descriptor);
    }
    return file;
}

std::optional<FileIdentity> identity_of(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION facts;
    if (!GetFileInformationByHandle(handle, &facts)) return std::nullopt;
    return FileIdentity{facts.dwVolumeSerialNumber,
                        (std::uint64_t{facts.nFileIndexHigh} << 32) | facts.nFileIndexLow};
}

// Whether another program holds the file open without letting it be deleted or replaced.
bool held_elsewhere(const fs::path& path) {
    Handle handle(CreateFileW(system_path(path).c_str(), DELETE, share_all, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return !handle.valid() && GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace

FileState file_state(const fs::path& path, std::error_code& error) {
    error.clear();
    // Every Windows file system ends a name at 255 UTF-16 units; the calls would report a longer
    // one as missing or as invalid.
    if (path.filename().native().size() > 255) {
        error = std::make_error_code(std::errc::filename_too_long);
        return {};
    }
    Handle handle(open_for_questions(path));
    if (!handle.valid()) {
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) {
            error = windows_error(code);
            return {};
        }
        // The attributes of the name itself: a link is a reparse point, followed or not.
        const DWORD own = GetFileAttributesW(system_path(path).c_str());
        FileState missing;
        missing.link_to_nothing =
            own != INVALID_FILE_ATTRIBUTES && (own & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        return missing;
    }
    // Devices such as NUL and CON answer as files to GetFileAttributes; their type tells.
    if (GetFileType(handle.get()) != FILE_TYPE_DISK) return {FileKind::other};
    BY_HANDLE_FILE_INFORMATION facts;
    if (!GetFileInformationByHandle(handle.get(), &facts)) {
        error = last_windows_error();
        return {};
    }
    if ((facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {FileKind::folder};
    return {FileKind::regular, (facts.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0,
            (std::uint64_t{facts.nFileSizeHigh} << 32) | facts.nFileSizeLow};
}

std::optional<FileIdentity> file_identity(const fs::path& path) {
    Handle handle(open_for_questions(path));
    if (!handle.valid()) return std::nullopt;
    return identity_of(handle.get());
}

std::optional<FileIdentity> standard_stream_identity(StandardStream stream) {
    const HANDLE handle =
        GetStdHandle(stream == StandardStream::input ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        GetFileType(handle) != FILE_TYPE_DISK) {
        return std::nullopt;
    }
    return identity_of(handle);
}

fs::path final_target(const fs::path& path, std::error_code& error) {
    error.clear();
    Handle handle(open_for_questions(path));
    if (!handle.valid()) {
        // A new file, or a link to nothing, which is then replaced itself.
        if (GetLastError() == ERROR_CANT_RESOLVE_FILENAME) error = last_windows_error();
        return path;
    }
    if (GetFileType(handle.get()) != FILE_TYPE_DISK) return path;
    std::wstring name(MAX_PATH, L'\0');
    const DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    DWORD length = GetFinalPathNameByHandleW(handle.get(), name.data(), name.size(), flags);
    if (length >= name.size()) {
        name.resize(length);
        length = GetFinalPathNameByHandleW(handle.get(), name.data(), name.size(), flags);
    }
    if (length == 0 || length >= name.size()) return path;
    name.resize(length);
    // The answer comes in the extended form; system_path brings it back where a path needs it.
    if (name.starts_with(LR"(\\?\UNC\)")) return fs::path(LR"(\\)" + name.substr(8));
    if (name.starts_with(LR"(\\?\)")) return fs::path(name.substr(4));
    return fs::path(name);
}

std::FILE* open_for_reading(const fs::path& path, std::error_code& error) {
    return open_stream(path, GENERIC_READ, share_all, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, "rb",
                       error);
}

bool is_system_stream_name(const fs::path&) { return false; }

std::string file_name_key(const fs::path& name) {
    std::wstring key = name.wstring();
    if (!key.empty()) {
        std::wstring upper(key.size(), L'\0');
        const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, key.c_str(),
                                         static_cast<int>(key.size()), upper.data(),
                                         static_cast<int>(upper.size()), nullptr, nullptr, 0);
        if (length > 0) key.assign(upper.data(), static_cast<std::size_t>(length));
    }
    const std::u8string text = fs::path(key).u8string();
    return std::string(text.begin(), text.end());
}

std::optional<std::uint64_t> open_file_limit() { return std::nullopt; }

std::optional<std::uint64_t> memory_room() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
    std::uint64_t room = std::min<std::uint64_t>(status.ullAvailPhys, status.ullAvailVirtual);
    // A job object's limits on the memory committed by each of its processes and by all of them;
    // a process in no job gets no limit back.
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION job{};
    if (QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &job, sizeof(job),
                                  nullptr)) {
        PROCESS_MEMORY_COUNTERS used{};
        used.cb = sizeof(used);
        const std::uint64_t committed =
            K32GetProcessMemoryInfo(GetCurrentProcess(), &used, sizeof(used)) ? used.PagefileUsage
                                                                              : 0;
        const auto left = [](std::uint64_t most, std::uint64_t in_use) {
            return most > in_use ? most - in_use : 0;
        };
        const DWORD flags = job.BasicLimitInformation.LimitFlags;
        if (flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) {
            room = std::min(room, left(job.ProcessMemoryLimit, committed));
        }
        if (flags & JOB_OBJECT_LIMIT_JOB_MEMORY) {
            room = std::min(room, left(job.JobMemoryLimit, job.PeakJobMemoryUsed));
        }
    }
    return room;
}

void limit_allocator_arenas(unsigned) {}

std::vector<fs::path> home_folders() {
    const auto variable = [](const wchar_t* name) {
        const wchar_t* value = _wgetenv(name);
        return value == nullptr ? std::wstring() : std::wstring(value);
    };
    std::vector<fs::path> folders;
    for (const std::wstring& home :
         {variable(L"USERPROFILE"), variable(L"HOMEDRIVE") + variable(L"HOMEPATH")}) {
        if (home.empty()) continue;
        std::error_code error;
        const fs::path real = fs::canonical(home, error);
        if (!error) folders.push_back(real);
    }
    return folders;
}

bool is_reserved_name(const fs::path& path) {
    const std::wstring name = path.filename().wstring();
    if (name.empty() || name == L"." || name == L"..") return false;
    if (name.back() == L'.' || name.back() == L' ') return true;
    // The device names hold with any suffix and with blanks before it: "nul.txt", "COM1 .ico".
    std::wstring stem = name.substr(0, name.find(L'.'));
    while (!stem.empty() && stem.back() == L' ') stem.pop_back();
    for (wchar_t& c : stem) {
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
        if (stem == device) return true;
    }
    // COM1 to COM9 and LPT1 to LPT9, and the superscript digits Windows takes for 1, 2 and 3.
    return stem.size() == 4 && (stem.starts_with(L"COM") || stem.starts_with(L"LPT")) &&
           ((stem[3] >= L'1' && stem[3] <= L'9') || stem[3] == L'\u00B9' || stem[3] == L'\u00B2' ||
            stem[3] == L'\u00B3');
}

std::FILE* open_for_writing(const fs::path& path, std::error_code& error) {
    return open_stream(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, "wb", error);
}

std::error_code check_writable(const fs::path& path) {
    Handle handle(CreateFileW(system_path(path).c_str(), GENERIC_WRITE, share_all, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle.valid()) return {};
    const DWORD code = GetLastError();
    // Open elsewhere is not refused: the replacement waits for it a while.
    return code == ERROR_SHARING_VIOLATION ? std::error_code{} : windows_error(code);
}

std::error_code check_folder_writable(const fs::path& folder) {
    // Opening the folder for adding files asks its access list, as creating one would.
    Handle handle(CreateFileW(system_path(folder.empty() ? fs::path(".") : folder).c_str(),
                              FILE_ADD_FILE, share_all, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.valid()) return last_windows_error();
    return {};
}

struct Folder::State {
    fs::path path;
    std::error_code error;
};

Folder::Folder(const fs::path& path) : state_(std::make_unique<State>()) {
    state_->path = path;
    if (path.empty()) return;
    Handle handle(open_for_questions(path));
    if (!handle.valid()) state_->error = last_windows_error();
}

Folder::~Folder() = default;

std::error_code Folder::error() const { return state_->error; }

std::FILE* Folder::create_hidden_file(const fs::path& name, bool& named, std::error_code& error) {
    named = true;
    // CREATE_NEW is the exclusive creation; the C library's "x" mode truncates under msvcrt.
    return open_stream(state_->path / name, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW,
                       FILE_ATTRIBUTE_HIDDEN, "wb", error);
}

std::error_code Folder::name_file(std::FILE*, const fs::path&) {
    return std::make_error_code(std::errc::operation_not_supported);  // every file has its name
}

std::FILE* standard_input() {
    _setmode(_fileno(stdin), _O_BINARY);
    return stdin;
}

std::FILE* standard_output() {
    _setmode(_fileno(stdout), _O_BINARY);
    return stdout;
}

std::error_code with_broken_pipe_as_error(const std::function<std::error_code()>& write) {
    return write();  // A closed pipe is an error here already.
}

std::error_code flush_to_disk(std::FILE* file) {
    if (std::fflush(file) != 0 || _commit(_fileno(file)) != 0) return last_c_library_error();
    return {};
}

std::error_code seek_to(std::FILE* file, std::uint64_t offset) {
    if (_fseeki64(file, static_cast<long long>(offset), SEEK_SET) != 0) {
        return last_c_library_error();
    }
    return {};
}

std::error_code truncate_file(std::FILE* file, std::uint64_t size) {
    if (std::fflush(file) != 0) return last_c_library_error();
    if (const errno_t code = _chsize_s(_fileno(file), static_cast<long long>(size)); code != 0) {
        return {code, std::generic_category()};
    }
    return {};
}

void take_over_metadata(std::FILE* temporary, const fs::path& replaced) {
    // What a file keeps of itself through a replacement. Read-only is not among them: such a file
    // is refused before.
    constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    DWORD attributes = FILE_ATTRIBUTE_ARCHIVE;  // what the system gives a new file
    if (!replaced.empty()) {
        const DWORD old = GetFileAttributesW(system_path(replaced).c_str());
        if (old != INVALID_FILE_ATTRIBUTES) attributes = old & kept;
    }
    FILE_BASIC_INFO info{};  // times of 0 stay as they are
    info.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(temporary)));
    SetFileInformationByHandle(handle, FileBasicInfo, &info, sizeof info);
}

std::error_code Folder::rename_over(const fs::path& from_name, const fs::path& to_name) {
    const fs::path to = state_->path / to_name;
    const std::wstring source = system_path(state_->path / from_name),
                       destination = system_path(to);
    // A program that holds the old file open without sharing its deletion (a viewer, a virus
    // scanner, the search indexer) makes the move fail for as long as it holds it, mostly briefly.
    constexpr int attempts = 20;
    constexpr DWORD pause_milliseconds = 50;
    DWORD code = ERROR_SUCCESS;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (MoveFileExW(source.c_str(), destination.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return {};
        }
        code = GetLastError();
        if (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION &&
            code != ERROR_LOCK_VIOLATION) {
            break;
        }
        Sleep(pause_milliseconds);
    }
    // The system says "access denied" for a file that is open elsewhere, too.
    if (code == ERROR_ACCESS_DENIED && held_elsewhere(to)) {
        return std::make_error_code(std::errc::device_or_resource_busy);
    }
    return windows_error(code);
}

void Folder::remove_file(const fs::path& name) {
    DeleteFileW(system_path(state_->path / name).c_str());
}

void Folder::flush() {
    // MOVEFILE_WRITE_THROUGH has written the rename to the disk already.
}

std::string system_text(const std::error_code& error) {
    if (error.category() != std::system_category()) return error.message();
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error.value()), 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    if (length == 0) return "Windows error " + std::to_string(error.value());
    std::wstring wide(text, length);
    LocalFree(text);
    while (!wide.empty() && (std::iswspace(wide.back()) || wide.back() == L'.')) wide.pop_back();
    const std::u8string utf8 = fs::path(wide).u8string();
    return std::string(utf8.begin(), utf8.end());
}

}  // namespace veskaro::platform
