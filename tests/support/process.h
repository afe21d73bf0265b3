// Runs a built program as a script would, without a shell, on POSIX systems and on Windows.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace veskaro::testing {

// What a program left behind: its exit code (-1 when it did not end by exiting, as on a signal)
// and every byte it wrote to standard output and standard error.
struct ProgramOutcome {
    int exit_code = -1;
    std::string out, err;
};

// Runs `program` with `arguments` (UTF-8, each arriving as one argument exactly as given) in
// the folder `folder`, with `input` as its standard input, and waits for it to end. On Windows
// the arguments travel in the UTF-16 command line, quoted as the C runtime and
// CommandLineToArgvW read it. Throws std::runtime_error when the program cannot be started.
ProgramOutcome run_program(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments,
                           const std::filesystem::path& folder, const std::string& input = {});

}  // namespace veskaro::testing
