// The walls the helper puts around itself after it has read its request and before it reads the
// document, on top of the limits its parent set before starting it (address space, processor
// time, stack) and the deadline the parent keeps. In bubblewrap's order, each step checked:
//
// 1. a session of its own, so that no terminal is its controlling terminal;
// 2. no privileges: started as root, no supplementary groups, and the unprivileged user and group
//    65534 (nobody) where the document and its folder stay readable to them, else root's user
//    with no capability at all; started as anyone else, no capability either;
// 3. no new privileges, ever (no_new_privs);
// 4. Landlock: reading only, and only the folders that drawing reads besides the document's own
//    (sandbox.cpp lists them: the libraries, fonts and fontconfig's configuration and caches,
//    gdk-pixbuf's loaders, the MIME database); no TCP; no signal and no abstract socket beyond
//    itself, where the kernel's Landlock has those;
// 5. seccomp, last: a filter that allows the system calls drawing makes (sandbox.cpp says why
//    each is there), with new threads but no process, files opened for reading only, and
//    signals only to itself; every other call fails with EPERM (or, in a build configured with
//    VESKARO_SVG_TRAP_CALLS, ends the helper naming it, to find a call missing from the list).
//
// A wall the system does not have (Landlock before Linux 5.13 or switched off, seccomp filters
// switched off) is left out and the others still stand; a wall the system has that fails to go
// up throws SandboxFailure, and the helper then ends with svg_protocol::exit_sandbox_failed.
//
// On Windows the walls are the parent's, up before the helper runs (a job object and a restricted
// token at low integrity: icon/platform/child_process_windows.cpp), and sandbox_windows.cpp adds
// what only the process itself can set: no legacy extension point DLLs, no program images from
// the network or of low integrity (which the helper itself could write, in LocalLow), and an
// exception for any use of a handle that is not one. The state it returns has none of Linux's
// walls.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace veskaro::svg_helper {

// A wall could not be put up: what failed, with the system's words.
struct SandboxFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Which walls stand, as they were once they stood.
struct SandboxState {
    bool own_session = false;
    bool left_root = false;     // started as root, it runs as the unprivileged user
    unsigned user = 0;          // the user it runs as
    bool capabilities = false;  // whether it holds any capability (never, once inside)
    int landlock_abi = 0;       // the kernel's Landlock version in force; 0 when it has none
    bool seccomp = false;       // false when the kernel has no seccomp filters
};

// Puts the walls up for this process and every thread it starts later; call it before any
// thread is started. `document` is the real file the document was read from, whose folder it may
// load files from, or empty when it may load none. `report` is the descriptor a trapping build
// names a refused call on. Throws SandboxFailure.
SandboxState enter_sandbox(const std::filesystem::path& document, int report);

// The lines of `veskaro-svg-helper --probe-sandbox FOLDER`: which walls stand for a document
// FOLDER/inside, then what happens to a process inside them when it tries what they forbid (and
// a few things they allow), one line each, "name: outcome".
std::string probe_sandbox(const std::filesystem::path& resource_folder);

}  // namespace veskaro::svg_helper
