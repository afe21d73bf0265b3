// Starting, talking to and ending a helper process on Windows. The walls that a POSIX child gets
// between fork and exec are set here before the child runs a single instruction: it is created
// suspended, with a restricted token at low integrity, put in a job object that holds its limits,
// and only then let run. The conversation goes over a pipe of which the child inherits one end as
// its standard input and output; this process keeps the other end for overlapped transfers, which
// keep the deadline and which an anonymous pipe does not allow (so the pipe is named, once, with a
// name no one else has and that no other program may open).
#define NOMINMAX 1  // as mingw's C++ library has it: std::min, not the macro
#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

#include "icon/platform/child_process.h"
#include "icon/platform/platform.h"
#include "icon/platform/windows_handle.h"

namespace veskaro::platform {
namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// The failure of `call` with the code the system gave for it. Only what a start's message words
// is told apart: a file that is no program, and memory that ran out.
std::system_error start_failure(const char* call, DWORD code = GetLastError()) {
    std::error_code error;
    switch (code) {
        case ERROR_BAD_EXE_FORMAT:
        case ERROR_BAD_FORMAT:
        case ERROR_EXE_MACHINE_TYPE_MISMATCH:
        case ERROR_INVALID_EXE_SIGNATURE:
        case ERROR_EXE_MARKED_INVALID:
            error = std::make_error_code(std::errc::executable_format_error);
            break;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
        case ERROR_COMMITMENT_LIMIT:
        case ERROR_NO_SYSTEM_RESOURCES:
            error = std::make_error_code(std::errc::not_enough_memory);
            break;
        default:
            error = windows_error(code);
    }
    return std::system_error(error, call);
}

DWORD milliseconds_until(Deadline deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 1 << 30));
}

// The memory limit of the job this process runs in, if any: the child's job, which lies inside
// it, cannot give the child more.
std::uint64_t own_memory_limit() {
    BOOL in_job = FALSE;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION own{};
    if (!IsProcessInJob(GetCurrentProcess(), nullptr, &in_job) || !in_job ||
        !QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &own, sizeof own,
                                   nullptr) ||
        (own.BasicLimitInformation.LimitFlags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) == 0) {
        return 0;
    }
    return own.ProcessMemoryLimit;
}

// A job object for one child: its limits, no second process, no dialog for an exception (the
// child dies of it at once), and the end of every process in it when its last handle closes,
// which is this process's at the latest, however this process ends. What struck is reported on
// `events`.
Handle job_for_a_child(const ChildLimits& limits, HANDLE events) {
    Handle job(CreateJobObjectW(nullptr, nullptr));
    if (!job.valid()) throw start_failure("CreateJobObjectW");
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION held{};
    JOBOBJECT_BASIC_LIMIT_INFORMATION& basic = held.BasicLimitInformation;
    basic.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_ACTIVE_PROCESS |
                       JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    basic.ActiveProcessLimit = 1;
    if (limits.address_space_bytes != 0) {
        basic.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
        held.ProcessMemoryLimit = static_cast<SIZE_T>(limits.address_space_bytes);
    }
    if (limits.processor_seconds != 0) {
        // In units of 100 nanoseconds.
        basic.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_TIME;
        basic.PerProcessUserTimeLimit.QuadPart = LONGLONG{limits.processor_seconds} * 10'000'000;
    }
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &held,
                                 sizeof held)) {
        throw start_failure("SetInformationJobObject");
    }
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT reports{job.get(), events};
    if (!SetInformationJobObject(job.get(), JobObjectAssociateCompletionPortInformation, &reports,
                                 sizeof reports)) {
        throw start_failure("SetInformationJobObject");
    }
    return job;
}

// This process's token without any privilege (DISABLE_MAX_PRIVILEGE keeps only the right to
// pass through folders) and at low integrity: the child may read what any user may, and write
// nothing of the user's, whose files are of medium integrity.
Handle restricted_token() {
    HANDLE own_token = nullptr;
    if (!OpenProcessToken(
            GetCurrentProcess(),
            TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY | TOKEN_ADJUST_DEFAULT,
            &own_token)) {
        throw start_failure("OpenProcessToken");
    }
    const Handle own(own_token);
    HANDLE restricted = nullptr;
    if (!CreateRestrictedToken(own.get(), DISABLE_MAX_PRIVILEGE, 0, nullptr, 0, nullptr, 0, nullptr,
                               &restricted)) {
        throw start_failure("CreateRestrictedToken");
    }
    Handle token(restricted);
    std::array<BYTE, SECURITY_MAX_SID_SIZE> low_label{};
    DWORD label_size = static_cast<DWORD>(low_label.size());
    if (!CreateWellKnownSid(WinLowLabelSid, nullptr, low_label.data(), &label_size)) {
        throw start_failure("CreateWellKnownSid");
    }
    TOKEN_MANDATORY_LABEL integrity{{low_label.data(), SE_GROUP_INTEGRITY}};
    if (!SetTokenInformation(token.get(), TokenIntegrityLevel, &integrity,
                             sizeof integrity + GetLengthSid(low_label.data()))) {
        throw start_failure("SetTokenInformation");
    }
    return token;
}

// The two ends of the conversation: this process's, for overlapped transfers, and the child's,
// which it reads and writes plainly. One instance of the pipe, created here first (a name taken
// by another program fails), and opened at once by this process: no one else can connect.
std::pair<Handle, Handle> conversation_pipe(const void* owner) {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    wchar_t name[96];
    std::swprintf(name, std::size(name), L"\\\\.\\pipe\\veskaro-%lu-%p-%llx", GetCurrentProcessId(),
                  owner, static_cast<unsigned long long>(now.QuadPart));
    constexpr DWORD buffer_bytes = 64 << 10;
    Handle ours(CreateNamedPipeW(
        name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
        buffer_bytes, buffer_bytes, 0, nullptr));
    if (!ours.valid()) throw start_failure("CreateNamedPipeW");
    // Anonymous: this end may not act as the child.
    Handle theirs(CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              SECURITY_SQOS_PRESENT | SECURITY_ANONYMOUS, nullptr));
    if (!theirs.valid()) throw start_failure("CreateFileW");
    return {std::move(ours), std::move(theirs)};
}

// The list of handles a child inherits, given to CreateProcess: those and no other, whatever
// else this process holds that may be inherited.
class InheritedHandles {
  public:
    explicit InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);  // asks for the size alone
        storage_.resize(size);
        if (!InitializeProcThreadAttributeList(list(), 1, 0, &size)) {
            throw start_failure("InitializeProcThreadAttributeList");
        }
        if (!UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                       handles_.data(), handles_.size() * sizeof(HANDLE), nullptr,
                                       nullptr)) {
            const DWORD code = GetLastError();
            DeleteProcThreadAttributeList(list());
            throw start_failure("UpdateProcThreadAttribute", code);
        }
        // Inheritable only for the moment of the start (CreateProcess wants them so), and closed
        // right after it.
        for (HANDLE handle : handles_) {
            if (!SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
                const DWORD code = GetLastError();
                DeleteProcThreadAttributeList(list());
                throw start_failure("SetHandleInformation", code);
            }
        }
    }
    ~InheritedHandles() { DeleteProcThreadAttributeList(list()); }
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;

    LPPROC_THREAD_ATTRIBUTE_LIST list() {
        return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    }

  private:
    std::vector<HANDLE> handles_;  // the attribute list points at them
    std::vector<unsigned char> storage_;
};

// How the system names a status a process ended with. The loader's own statuses mean that the
// program never ran.
struct StatusName {
    DWORD code;
    const char* name;
    bool loader = false;
};

constexpr StatusName status_names[] = {
    {EXCEPTION_ACCESS_VIOLATION, "EXCEPTION_ACCESS_VIOLATION"},
    {EXCEPTION_STACK_OVERFLOW, "EXCEPTION_STACK_OVERFLOW"},
    {EXCEPTION_ILLEGAL_INSTRUCTION, "EXCEPTION_ILLEGAL_INSTRUCTION"},
    {EXCEPTION_PRIV_INSTRUCTION, "EXCEPTION_PRIV_INSTRUCTION"},
    {EXCEPTION_INT_DIVIDE_BY_ZERO, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {EXCEPTION_IN_PAGE_ERROR, "EXCEPTION_IN_PAGE_ERROR"},
    {EXCEPTION_BREAKPOINT, "EXCEPTION_BREAKPOINT"},
    {EXCEPTION_DATATYPE_MISALIGNMENT, "EXCEPTION_DATATYPE_MISALIGNMENT"},
    {0xC0000017, "STATUS_NO_MEMORY"},
    {0xC0000374, "STATUS_HEAP_CORRUPTION"},
    {0xC0000409, "STATUS_STACK_BUFFER_OVERRUN"},  // a fail-fast end, Rust's abort among them
    {0x40000015, "STATUS_FATAL_APP_EXIT"},        // abort()
    {0xC000013A, "STATUS_CONTROL_C_EXIT"},
    {EXCEPTION_FLT_DIVIDE_BY_ZERO, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
    {EXCEPTION_FLT_INVALID_OPERATION, "EXCEPTION_FLT_INVALID_OPERATION"},
    {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
    {EXCEPTION_NONCONTINUABLE_EXCEPTION, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
    {EXCEPTION_INVALID_HANDLE, "EXCEPTION_INVALID_HANDLE"},
    // libgcc's exceptions, by which a C++ exception or a Rust panic unwinds: one that nothing
    // catches (a panic in librsvg) ends the process with its code. Their severity bits are clear
    // (they are "customer" codes, bit 29), so they are known by name alone.
    {0x20474343, "STATUS_GCC_THROW"},
    {0x21474343, "STATUS_GCC_UNWIND"},
    {0x22474343, "STATUS_GCC_FORCED"},
    {0xC0000135, "STATUS_DLL_NOT_FOUND", true},
    {0xC0000138, "STATUS_ORDINAL_NOT_FOUND", true},
    {0xC0000139, "STATUS_ENTRYPOINT_NOT_FOUND", true},
    {0xC0000142, "STATUS_DLL_INIT_FAILED", true},
    {0xC000007B, "STATUS_INVALID_IMAGE_FORMAT", true},
};

// Whether an exit code is a status of the system's (an exception, a failed load): its two top
// bits give its severity, which a program's own exit code does not have; or one named above.
bool is_system_status(DWORD code) {
    return (code & 0xC0000000) != 0 ||
           std::any_of(std::begin(status_names), std::end(status_names),
                       [code](const StatusName& status) { return status.code == code; });
}

// As "EXCEPTION_ACCESS_VIOLATION 0xC0000005", or the code alone for a status not named here.
std::string status_text(DWORD code, bool& loader) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
    for (const StatusName& status : status_names) {
        if (status.code == code) {
            loader = status.loader;
            return std::string(status.name) + " " + hex;
        }
    }
    loader = false;
    return hex;
}

// The limits the job says struck the child. The job posts them as they strike, and the child's
// end after them as it ends, which is waited for a moment.
struct LimitsStruck {
    bool processor = false;
    bool memory = false;
};

LimitsStruck limits_struck(HANDLE events, DWORD process_id) {
    LimitsStruck struck;
    const auto give_up = std::chrono::steady_clock::now() + 1s;
    DWORD message = 0;
    ULONG_PTR key = 0;
    OVERLAPPED* detail = nullptr;
    while (
        GetQueuedCompletionStatus(events, &message, &key, &detail, milliseconds_until(give_up))) {
        // For the messages about one process, the "overlapped" pointer is its id.
        const bool about_the_child = reinterpret_cast<ULONG_PTR>(detail) == process_id;
        switch (message) {
            case JOB_OBJECT_MSG_END_OF_PROCESS_TIME:
                struck.processor = struck.processor || about_the_child;
                break;
            case JOB_OBJECT_MSG_PROCESS_MEMORY_LIMIT:
                struck.memory = struck.memory || about_the_child;
                break;
            case JOB_OBJECT_MSG_EXIT_PROCESS:
            case JOB_OBJECT_MSG_ABNORMAL_EXIT_PROCESS:
                if (about_the_child) return struck;
                break;
            case JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO:
                return struck;
            default:
                break;
        }
    }
    return struck;
}

// Moves all of `bytes` through overlapped reads or writes on `pipe`, each started by
// `start(data, size, overlapped)`, waited for until the deadline and cancelled there.
template <typename Byte, typename Start>
std::error_code transfer_all(HANDLE pipe, HANDLE done, Deadline deadline, std::span<Byte> bytes,
                             Start start) {
    while (!bytes.empty()) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = done;
        DWORD count = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
        if (!start(bytes.data(), chunk, &overlapped) && GetLastError() != ERROR_IO_PENDING) {
            return windows_error(GetLastError());
        }
        const DWORD waited = WaitForSingleObject(done, milliseconds_until(deadline));
        if (waited != WAIT_OBJECT_0) {
            const DWORD wait_error = GetLastError();
            // The transfer must be over before `overlapped` goes; it may have finished meanwhile.
            CancelIoEx(pipe, &overlapped);
            if (!GetOverlappedResult(pipe, &overlapped, &count, TRUE)) {
                if (waited == WAIT_TIMEOUT) return std::make_error_code(std::errc::timed_out);
                return windows_error(wait_error);
            }
        } else if (!GetOverlappedResult(pipe, &overlapped, &count, FALSE)) {
            return windows_error(GetLastError());
        }
        bytes = bytes.subspan(count);
    }
    return {};
}

// One word of a command line, read back exactly by the C runtime and CommandLineToArgvW: in
// double quotes, with a backslash before each quote, and the backslashes that precede a quote (or
// the closing quote) doubled.
std::wstring command_line_word(std::wstring_view word) {
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        text.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        text += c;
        backslashes = 0;
    }
    text.append(2 * backslashes, L'\\');
    return text + L"\"";
}

}  // namespace

std::wstring windows_command_line(const fs::path& program, std::span<const std::string> arguments) {
    std::wstring line = command_line_word(program.native());
    for (const std::string& argument : arguments) {
        line += L" " + command_line_word(
                           fs::path(std::u8string(argument.begin(), argument.end())).native());
    }
    return line;
}

ChildProcess::ChildProcess(const fs::path& program, std::span<const std::string> arguments,
                           const ChildLimits& limits, Deadline deadline)
    : deadline_(deadline) {
    const std::uint64_t own_limit = own_memory_limit();
    address_space_bytes_ = limits.address_space_bytes == 0 ? own_limit
                           : own_limit == 0                ? limits.address_space_bytes
                                            : std::min(own_limit, limits.address_space_bytes);
    processor_seconds_ = limits.processor_seconds;

    Handle events(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
    if (!events.valid()) throw start_failure("CreateIoCompletionPort");
    Handle job = job_for_a_child(limits, events.get());
    const Handle token = restricted_token();
    auto [pipe, child_pipe] = conversation_pipe(this);
    // Standard input and output each get a handle of their own, so that the child can close
    // either without losing the other.
    HANDLE duplicate = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), child_pipe.get(), GetCurrentProcess(), &duplicate, 0,
                         FALSE, DUPLICATE_SAME_ACCESS)) {
        throw start_failure("DuplicateHandle");
    }
    Handle child_output(duplicate);
    Handle transferred(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!transferred.valid()) throw start_failure("CreateEventW");
    HANDLE errors_read = nullptr, errors_write = nullptr;
    if (!CreatePipe(&errors_read, &errors_write, nullptr, 0)) throw start_failure("CreatePipe");
    Handle errors(errors_read), child_errors(errors_write);

    PROCESS_INFORMATION started{};
    {
        InheritedHandles inherited({child_pipe.get(), child_output.get(), child_errors.get()});
        STARTUPINFOEXW startup{};
        startup.StartupInfo.cb = sizeof startup;
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = child_pipe.get();
        startup.StartupInfo.hStdOutput = child_output.get();
        startup.StartupInfo.hStdError = child_errors.get();
        startup.lpAttributeList = inherited.list();
        std::wstring command_line = windows_command_line(program, arguments);
        // No console: the child shows nothing and needs no console host, a second process.
        const BOOL created = CreateProcessAsUserW(
            token.get(), program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
            CREATE_SUSPENDED | DETACHED_PROCESS | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
            &startup.StartupInfo, &started);
        const DWORD code = GetLastError();
        // Its ends are the child's alone from now on.
        child_pipe.reset();
        child_output.reset();
        child_errors.reset();
        if (!created) throw start_failure("CreateProcessAsUserW", code);
    }
    Handle process(started.hProcess);
    const Handle thread(started.hThread);
    const auto give_up = [&](const char* call) {
        const DWORD code = GetLastError();
        TerminateProcess(process.get(), 1);
        WaitForSingleObject(process.get(), INFINITE);
        return start_failure(call, code);
    };
    if (!AssignProcessToJobObject(job.get(), process.get())) {
        throw give_up("AssignProcessToJobObject");
    }
    if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) throw give_up("ResumeThread");

    process_ = process.release();
    process_id_ = started.dwProcessId;
    job_ = job.release();
    job_events_ = events.release();
    pipe_ = pipe.release();
    transferred_ = transferred.release();
    errors_ = errors.release();
}

ChildProcess::~ChildProcess() {
    if (process_ != nullptr) {
        TerminateJobObject(job_, 1);
        WaitForSingleObject(process_, INFINITE);
    }
    for (HANDLE handle : {process_, job_, job_events_, pipe_, transferred_, errors_}) {
        if (handle != nullptr) CloseHandle(handle);
    }
}

std::error_code ChildProcess::send(std::span<const std::uint8_t> bytes) {
    return transfer_all(pipe_, transferred_, deadline_, bytes,
                        [&](const std::uint8_t* data, DWORD size, OVERLAPPED* overlapped) {
                            return WriteFile(pipe_, data, size, nullptr, overlapped);
                        });
}

std::error_code ChildProcess::receive(std::span<std::uint8_t> bytes) {
    return transfer_all(pipe_, transferred_, deadline_, bytes,
                        [&](std::uint8_t* data, DWORD size, OVERLAPPED* overlapped) {
                            return ReadFile(pipe_, data, size, nullptr, overlapped);
                        });
}

ChildEnd ChildProcess::end() {
    ChildEnd end;
    // A child that failed is usually ending already; one that still runs at the deadline is
    // killed.
    bool killed = false;
    if (WaitForSingleObject(process_, milliseconds_until(deadline_)) != WAIT_OBJECT_0) {
        TerminateJobObject(job_, 1);
        WaitForSingleObject(process_, INFINITE);
        killed = true;
    }
    DWORD code = 0;
    if (!GetExitCodeProcess(process_, &code)) code = static_cast<DWORD>(-1);
    CloseHandle(process_);
    process_ = nullptr;
    const LimitsStruck struck = limits_struck(job_events_, process_id_);
    bool loader = false;
    const std::string status = is_system_status(code) ? status_text(code, loader) : std::string();
    if (killed) {
        end.way = ChildEnd::Way::deadline;
    } else if (struck.processor) {
        end.way = ChildEnd::Way::processor_limit;
    } else if (status.empty() || loader) {
        // A program the loader could not start ends with its status, which stands for the words
        // a POSIX loader writes.
        end.way = ChildEnd::Way::exited;
        end.exit_code = static_cast<int>(code);
        if (loader) end.early_errors = status;
    } else if (struck.memory) {
        end.way = ChildEnd::Way::memory_limit;
    } else {
        end.way = ChildEnd::Way::signal;
        end.signal = status;
    }
    // Its start's words, if any: nothing else writes there, and the child is gone. Only what is
    // there is read, should another program have inherited the pipe's other end after all.
    DWORD available = 0;
    while (end.early_errors.size() < 4096 &&
           PeekNamedPipe(errors_, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
        char block[512];
        DWORD count = 0;
        if (!ReadFile(errors_, block, std::min<DWORD>(available, sizeof block), &count, nullptr) ||
            count == 0) {
            break;
        }
        end.early_errors.append(block, count);
    }
    return end;
}

}  // namespace veskaro::platform
