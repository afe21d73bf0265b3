// The command line's arguments and its standard streams, as UTF-8 on every system, and where the
// program itself is.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace veskaro {

// The arguments after the program's name, as UTF-8. On Windows they are read from the UTF-16
// command line, because `argv` holds them in the ANSI code page, which lacks most characters
// (a Chinese name on a Western system, an emoji on any); `argv` serves elsewhere.
std::vector<std::string> utf8_arguments(int argc, char** argv);

// The running program's own file, as the system knows it (never from `argv`, which names what
// was typed); empty where the system does not say.
std::filesystem::path running_program();

// While it lives, std::cout and std::cerr take UTF-8 text and show it correctly wherever they
// go, and standard input and output carry bytes unchanged. On Windows, text for a console is
// written as UTF-16, whatever the console's code page, and anything else (a file, a pipe) gets
// the bytes as given, with no carriage return added. Elsewhere nothing changes.
class ConsoleStreams {
  public:
    ConsoleStreams();
    ~ConsoleStreams();
    ConsoleStreams(const ConsoleStreams&) = delete;
    ConsoleStreams& operator=(const ConsoleStreams&) = delete;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace veskaro
