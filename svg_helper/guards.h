// What the helper watches in the libraries it runs, from below them: every allocation, every file
// opened, and how the process dies.
//
// Allocations. librsvg leaves out an embedded image whose pixels cannot be allocated and draws
// the rest, so the same document could give a different icon under a different memory limit.
// This program replaces the C library's allocation functions with ones that pass every call on
// and note a failure (a thread whose stack cannot be allocated too): a drawing during which any
// allocation failed is refused whole (allocation_failed), and so is a process that dies after one
// (GLib and Rust abort when their own allocation fails). With the address-space limit the parent
// sets, an image that does not fit fails the same way on every machine. (guards.cpp, for the GNU
// C library, which lets the functions be replaced and reached under their own names. On Windows,
// guards_windows.cpp: the linker sends the C libraries' malloc, calloc and realloc through
// wrappers; the Rust part of librsvg allocates from the system's heap, unseen, but the parent's
// job object reports the memory limit that struck.)
//
// Files. Every open() from the libraries (GIO reads images and included files with it) is made
// without blocking and refused unless it reaches a regular file or a folder: a FIFO, which would
// block the drawing forever, a device such as /dev/zero, which never ends, and a socket are never
// read. (On Windows, every _wopen(), GIO's way there, is refused unless it reaches a file on a
// disk: never a pipe, a serial port or the console, whose names CON, COM1 and the like stand for
// in any folder.)
//
// Resources. Below the document's folder, a drawing loads only what a drawing plausibly ships
// with and could name in a plain relative path: once keep_resources_below has named the folder,
// every open() of a name below it whose part below the folder holds a hidden name (a leading
// dot: ~/.ssh, .git, .env) or passes through a symbolic link (on Windows any reparse point) is
// refused, whatever asked for it (an image, a style sheet, text included with parse="text").
// (resources.cpp, for both systems.)
#pragma once

#include <filesystem>

namespace veskaro::svg_helper {

// Names the folder the document may load from; called once, before any thread starts. Nothing
// is refused before, nor for an empty folder.
void keep_resources_below(const std::filesystem::path& folder);

// Whether the rule of Resources above lets `path` be opened. Names that are not absolute are let
// through: the libraries open resources by their full names.
bool may_open(const std::filesystem::path& path) noexcept;

// Whether any allocation in this process has failed.
bool allocation_failed();

// Gives the calling thread a stack of its own for signal handlers, so that the handler below runs
// on a thread whose stack overflowed too (on Windows, a part of its stack kept for the handler).
void use_an_alternate_signal_stack();

// From before the first library is initialised, a process that dies of SIGABRT, SIGSEGV, SIGBUS
// or SIGILL after an allocation failed ends with svg_protocol::exit_out_of_memory instead; any
// other death stays what it is. On Windows, a process that dies of an exception or abort() ends
// at once with svg_protocol::exit_out_of_memory after an allocation failed, else with the
// exception's code (STATUS_FATAL_APP_EXIT for abort()): never with a dialog, and never with a
// debugger started for it (which wine does whatever the error mode).

}  // namespace veskaro::svg_helper
