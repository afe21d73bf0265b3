// A helper program of ours run as a child process under limits, talked to through one socket
// that is its standard input and output, and ended for certain; the core uses it where a library
// must not run inside the program itself. One implementation per system, chosen by the build:
// child_process_posix.cpp here, and a file of its own for Windows.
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
    std::uint64_t address_space_bytes = 0;
    // The main thread's stack limit (the SVG helper reserves a stack of this size for its work).
    std::uint64_t stack_bytes = 0;
    // Processor time, all threads together; beyond it the system ends the child with SIGXCPU.
    std::uint32_t processor_seconds = 0;
};

// How a child ended.
struct ChildEnd {
    enum class Way {
        exited,           // by exiting, with exit_code
        deadline,         // killed by us at its deadline
        processor_limit,  // stopped by the system at its processor-time limit
        signal,           // by any other signal, named in `signal`
    };
    Way way = Way::exited;
    int exit_code = 0;
    std::string signal;
    // What it wrote to standard error before its own code ran: its loader's words.
    std::string early_errors;
};

class ChildProcess {
  public:
    // Starts `program` with `arguments` under `limits`, with no core dump, no descriptor of ours
    // but the socket, and its standard error in a pipe that only its start may write to (a
    // program that runs sends its own elsewhere). Throws std::system_error when it cannot be
    // started, a limit that cannot be set included: e.g. errc::no_such_file_or_directory,
    // errc::permission_denied, errc::not_enough_memory.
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

    // The address-space limit it runs under, in bytes; 0 for none.
    std::uint64_t address_space_bytes() const { return address_space_bytes_; }

  private:
    int pid_ = -1;
    int socket_ = -1;
    int errors_ = -1;  // the read end of its standard error
    Deadline deadline_;
    std::uint64_t address_space_bytes_ = 0;
    std::uint32_t processor_seconds_ = 0;
};

}  // namespace veskaro::platform
