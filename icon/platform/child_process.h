// A helper program of ours run as a child process under limits, talked to through one channel
// that is its standard input and output, and ended for certain; the core uses it where a library
// must not run inside the program itself. One implementation per system, chosen by the build:
// child_process_posix.cpp (a socket pair, fork and exec, resource limits) and
// child_process_windows.cpp (a pipe, a job object, a restricted token at low integrity).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

namespace veskaro::platform {

using Deadline = std::chrono::steady_clock::time_point;

// The limits a child starts under; 0 leaves a limit as this process has it. A limit is never
// raised above this process's own.
struct ChildLimits {
    // Address space on POSIX. On Windows the memory it commits, which is what an allocation takes
    // there (address space it only reserves, such as the unused part of a thread's stack, is not
    // counted); an allocation beyond it fails.
    std::uint64_t address_space_bytes = 0;
    // The main thread's stack limit (the SVG helper reserves a stack of this size for its work).
    // Windows has no stack limit to set on a child, so it is not set there: the helper reserves
    // limits::svg_stack_bytes itself (svg_helper/system_windows.cpp).
    std::uint64_t stack_bytes = 0;
    // Processor time, all threads together; beyond it the system ends the child (SIGXCPU on POSIX;
    // on Windows the job object ends it, counting the time spent in its own code).
    std::uint32_t processor_seconds = 0;
};

// How a child ended.
struct ChildEnd {
    enum class Way {
        exited,           // by exiting, with exit_code
        deadline,         // killed by us at its deadline
        processor_limit,  // stopped by the system at its processor-time limit
        signal,           // by any other signal, or on Windows an exception, named in `signal`
        // On Windows, by an exception after the job object refused it memory beyond its limit:
        // code that finds no memory often dies of it (elsewhere the child says so itself).
        memory_limit,
    };
    Way way = Way::exited;
    int exit_code = 0;
    // As "SIGSEGV", or on Windows as "EXCEPTION_ACCESS_VIOLATION 0xC0000005".
    std::string signal;
    // What it wrote to standard error before its own code ran: its loader's words (on Windows,
    // whose loader ends a program that it cannot load with a status instead, that status, as
    // "STATUS_DLL_NOT_FOUND 0xC0000135").
    std::string early_errors;
};

class ChildProcess {
  public:
    // Starts `program` with `arguments` under `limits`, with no core dump, no descriptor or handle
    // of ours but the channel, and its standard error in a pipe that only its start may write to
    // (a program that runs sends its own elsewhere). On Windows it is started suspended, with a
    // restricted token (no privileges) at low integrity, and runs only once it is in a job object
    // that holds its limits, lets it start no process, shows it no dialog and kills it when this
    // process ends. Throws std::system_error when it cannot be started, a limit that cannot be set
    // included: e.g. errc::no_such_file_or_directory, errc::permission_denied,
    // errc::not_enough_memory, errc::executable_format_error; its what() names the call that
    // failed.
    ChildProcess(const std::filesystem::path& program, std::span<const std::string> arguments,
                 const ChildLimits& limits, Deadline deadline);
    // Kills the child if it still runs, and waits for it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Sends all of `bytes`. Errors: errc::timed_out at the deadline, errc::broken_pipe when the
    // child has gone.
    std::error_code send(std::span<const std::uint8_t> bytes);
    // Receives exactly `bytes.size()` bytes. Errors: errc::timed_out at the deadline,
    // errc::broken_pipe when the child has gone before sending them all.
    std::error_code receive(std::span<std::uint8_t> bytes);

    // Ends the child, waiting for it until the deadline and then killing it, and tells how it
    // ended. Call it once, after a send or receive failed.
    ChildEnd end();

    // The memory limit it runs under, in bytes (see ChildLimits); 0 for none.
    std::uint64_t address_space_bytes() const { return address_space_bytes_; }

  private:
#ifdef _WIN32
    // Windows handles (HANDLE), as void* so that this header needs no <windows.h>.
    void* process_ = nullptr;
    void* job_ = nullptr;
    void* job_events_ = nullptr;   // the completion port on which the job says which limit struck
    void* pipe_ = nullptr;         // this end of the conversation, for overlapped transfers
    void* transferred_ = nullptr;  // the event an overlapped transfer signals
    void* errors_ = nullptr;       // the read end of its standard error
    unsigned long process_id_ = 0;
#else
    int pid_ = -1;
    int socket_ = -1;
    int errors_ = -1;  // the read end of its standard error
#endif
    Deadline deadline_;
    std::uint64_t address_space_bytes_ = 0;
    std::uint32_t processor_seconds_ = 0;
};

#ifdef _WIN32
// The command line that starts `program` with `arguments` (UTF-8): each word quoted so that the C
// runtime and CommandLineToArgvW give it back exactly as given.
std::wstring windows_command_line(const std::filesystem::path& program,
                                  std::span<const std::string> arguments);
#endif

}  // namespace veskaro::platform
