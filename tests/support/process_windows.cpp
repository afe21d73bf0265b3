// run_program on Windows: CreateProcessW with a quoted UTF-16 command line, the standard
// streams in temporary files that vanish once closed.
#include "support/process.h"

// Without this, windows.h defines min and max as macros, which would break the std::min call
// below.
#define NOMINMAX 1
#include <windows.h>

#include <algorithm>
#include <stdexcept>

#include "icon/naming.h"
#include "icon/platform/child_process.h"
#include "icon/platform/windows_handle.h"

namespace veskaro::testing {
namespace {

using platform::Handle;

// A temporary file the child inherits; the system deletes it once the last handle closes.
HANDLE inheritable_temporary_file() {
    wchar_t folder[MAX_PATH + 1], name[MAX_PATH + 1];
    // With 0 as its number, GetTempFileNameW picks an unused name and creates the file, which is
    // why the open below expects an existing one.
    if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"vsk", 0, name) == 0) {
        throw std::runtime_error("no temporary file for a program's stream");
    }
    // TRUE marks the handle as inheritable; the child gets it only because CreateProcessW is also
    // told to inherit handles.
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    &inherited, TRUNCATE_EXISTING,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // The file already exists, and deletion on close does not apply when the open failed, so
        // it is removed by hand.
        DeleteFileW(name);
        throw std::runtime_error("no temporary file for a program's stream");
    }
    return file;
}

// An inherited handle shares its file position with the parent's. The input must therefore be
// rewound before the child reads it, and the outputs before they are read back.
void rewind(const Handle& file) { SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN); }

std::string everything_in(const Handle& file) {
    rewind(file);
    std::string content;
    char block[4096];
    DWORD count = 0;
    // A successful read of zero bytes marks the end of the file. A failed read ends the loop too,
    // and what was read so far is returned.
    while (ReadFile(file.get(), block, sizeof block, &count, nullptr) && count > 0) {
        content.append(block, count);
    }
    return content;
}

}  // namespace

ProgramOutcome run_program(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments,
                           const std::filesystem::path& folder, const std::string& input) {
    const Handle in(inheritable_temporary_file()), out(inheritable_temporary_file()),
        err(inheritable_temporary_file());
    for (std::size_t written = 0; written < input.size();) {
        DWORD count = 0;
        // WriteFile takes a 32-bit length, so the input goes in pieces of at most 1 MiB: 2,500,000
        // bytes are offered as 1,048,576, 1,048,576 and 402,848.
        const DWORD wanted =
            static_cast<DWORD>(std::min<std::size_t>(input.size() - written, 1 << 20));
        if (!WriteFile(in.get(), input.data() + written, wanted, &count, nullptr) || count == 0) {
            throw std::runtime_error("cannot write a program's standard input");
        }
        written += count;
    }
    rewind(in);

    // CreateProcessW may change the command line in place, so it needs a writable string of its
    // own.
    std::wstring command_line = platform::windows_command_line(program, arguments);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.get();
    startup.hStdOutput = out.get();
    startup.hStdError = err.get();
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        folder.c_str(), &startup, &process)) {
        throw std::runtime_error("cannot start " + path_to_utf8(program));
    }
    const Handle process_handle(process.hProcess), thread_handle(process.hThread);
    // The exit code and the output files are final only once the process has ended, so nothing is
    // read before this wait returns.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exit_code = 0;
    GetExitCodeProcess(process.hProcess, &exit_code);
    return {static_cast<int>(exit_code), everything_in(out), everything_in(err)};
}

}  // namespace veskaro::testing
