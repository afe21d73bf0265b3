// What the helper asks of its system, one implementation per system: system_posix.cpp (Linux)
// and system_windows.cpp. The conversation itself (main.cpp) is the same on both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>

namespace veskaro::svg_helper {

// The helper's end of the conversation with its parent: a socket's descriptor (POSIX) or a
// pipe's handle (Windows).
struct Channel {
    std::intptr_t value = -1;
};

// Takes the channel off standard input and output, where the parent gives it (on Windows a
// handle each), before any library runs; they then lead nowhere. GLib, for one, prints to
// standard output (a message it cannot convert to the locale's character set, when memory runs
// short), which must never reach the conversation.
Channel channel_to_the_parent();

// Reads exactly `size` bytes; false at the end of the stream or on an error.
bool read_exact(const Channel& channel, void* data, std::size_t size);

// Writes all of `size` bytes; false on an error.
bool write_all(const Channel& channel, const void* data, std::size_t size);

// Standard error as the helper was started, as a C runtime descriptor: the parent reads what a
// wall that fails writes there. Standard error itself leads nowhere from now on, so no library's
// words reach the user's terminal.
int standard_error_for_reports();

// What the system asks of a process before any library runs: on Linux to die with its parent
// (the job object sees to it on Windows) and to use one malloc arena, so that the address space
// a drawing takes is the same on every machine.
void prepare_the_process();

// Runs `work` on a thread whose stack, of the size the parent allowed, is reserved whole when
// the thread starts, and returns what it returns; svg_protocol::exit_out_of_memory when the
// thread cannot be started. A growing stack takes memory as it grows, so under the memory limit a
// deep drawing could die of memory that ran short without any allocation failing; and the stack
// is then the same whatever the system's default. The size is the stack limit the parent set
// (POSIX), or limits::svg_stack_bytes (Windows, which has no stack limit for a parent to set).
int run_on_a_stack_of_its_own(const std::function<int()>& work);

#ifndef _WIN32
// `veskaro-svg-helper --probe-sandbox FOLDER`: prints probe_sandbox's lines (sandbox.h) from a
// child, which leads no process group, so that it can have a session of its own wherever it is
// started from. Returns the exit status.
int probe_sandbox_in_a_child(const std::filesystem::path& resource_folder);
#endif

}  // namespace veskaro::svg_helper
