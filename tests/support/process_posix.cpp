// run_program on POSIX systems: fork and exec, the standard streams in anonymous files.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "icon/naming.h"
#include "support/process.h"

namespace veskaro::testing {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The system removes a file made by tmpfile once it is closed, so FileCloser also does the
// cleaning up.
File anonymous_file() {
    File file(std::tmpfile());
    if (!file) throw std::runtime_error("no temporary file for a program's stream");
    return file;
}

// The child writes through a descriptor that shares this file's position, which therefore stands
// after its output when it ends; hence the rewind before reading.
std::string everything_in(std::FILE* file) {
    std::string content;
    std::rewind(file);
    char block[4096];
    while (std::size_t count = std::fread(block, 1, sizeof block, file))
        content.append(block, count);
    return content;
}

}  // namespace

ProgramOutcome run_program(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments,
                           const std::filesystem::path& folder, const std::string& input) {
    const File in = anonymous_file(), out = anonymous_file(), err = anonymous_file();
    // The flush must come before fork, because the child reads the descriptor and sees nothing
    // still held in the stdio buffer.
    if (std::fwrite(input.data(), 1, input.size(), in.get()) != input.size() ||
        std::fflush(in.get()) != 0) {
        throw std::runtime_error("cannot write a program's standard input");
    }
    std::rewind(in.get());

    std::vector<std::string> words{path_to_utf8(program)};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into `words`, so that vector must be complete before they are taken and
    // must not change until execv.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("cannot start " + words[0]);
    if (child == 0) {
        if (chdir(folder.c_str()) == 0 && dup2(fileno(in.get()), 0) >= 0 &&
            dup2(fileno(out.get()), 1) >= 0 && dup2(fileno(err.get()), 2) >= 0) {
            execv(argv[0], argv.data());
        }
        // _exit leaves without running exit handlers or flushing stdio buffers copied from the
        // parent, which could otherwise write their content twice.
        _exit(127);
    }
    int status = 0;
    // A signal can interrupt the wait while the child still runs, so EINTR only repeats it.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("lost " + words[0]);
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, everything_in(out.get()),
            everything_in(err.get())};
}

}  // namespace veskaro::testing
