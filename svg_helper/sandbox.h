// The walls the helper puts around itself before it parses the document, on top of the limits
// its parent set before starting it (address space, processor time, stack) and the deadline the
// parent keeps.
#pragma once

#include <filesystem>
#include <string>

namespace veskaro::svg_helper {

// Which walls the system allowed; each one that is missing leaves the others standing.
struct SandboxState {
    // Landlock: the file system may only be read, and only below the system's folders (/usr,
    // /etc, /opt and the fonts' folders) and `resource_folder`. Linux 5.13 and later, where
    // the Landlock security module is enabled.
    bool landlock = false;
    // seccomp: no socket of any kind (no network), no new program or process (threads only), no
    // file opened for writing, created, removed or renamed, no tracing of other processes, no
    // mounting or namespaces. Linux with seccomp filters, on x86-64 and AArch64.
    bool seccomp = false;
};

// Puts the walls up for this process and every thread it starts later; call it before any
// thread is started. `resource_folder` is the folder the document may load files from, or empty
// when it may load none.
SandboxState enter_sandbox(const std::filesystem::path& resource_folder);

// The lines of `veskaro-svg-helper --probe-sandbox FOLDER`: the walls that stand, then what
// happens to a process inside them when it tries what they forbid, one line each, "name: outcome".
std::string probe_sandbox(const std::filesystem::path& resource_folder);

}  // namespace veskaro::svg_helper
