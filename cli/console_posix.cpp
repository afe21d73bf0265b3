// The POSIX side of console.h: arguments and standard streams are UTF-8 bytes already.
#include "cli/console.h"

namespace veskaro {

std::vector<std::string> utf8_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

struct ConsoleStreams::State {};

ConsoleStreams::ConsoleStreams() = default;
ConsoleStreams::~ConsoleStreams() = default;

}  // namespace veskaro
