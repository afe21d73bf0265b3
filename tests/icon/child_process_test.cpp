// The helper-process primitive, with the system's shell standing in for a helper: the
// conversation over the socket, the limits a child gets, the descriptors it does not get, and
// each way it can end, told apart.
#include "icon/platform/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace veskaro::platform {
namespace {

using namespace std::chrono_literals;

// A Deadline is a moment, not a span. The default argument of shell is evaluated anew at each call
// that omits it, so each such child gets its own 30 seconds.
Deadline in(std::chrono::milliseconds time) { return std::chrono::steady_clock::now() + time; }

// A child running `script` in the shell.
ChildProcess shell(const std::string& script, const ChildLimits& limits = {},
                   Deadline deadline = in(30s)) {
    const std::vector<std::string> arguments{"-c", script};
    return ChildProcess("/bin/sh", arguments, limits, deadline);
}

// Everything the child writes, up to the end of its output.
std::string everything_from(ChildProcess& child) {
    // The length is not known, so bytes are taken one at a time until receive reports an error.
    // Any error ends the loop, so a text cut short shows only in the caller's comparison.
    std::string text;
    std::uint8_t byte;
    while (!child.receive(std::span(&byte, 1))) text += static_cast<char>(byte);
    return text;
}

TEST(ChildProcess, TalksOverOneSocket) {
    ChildProcess child = shell("read line; echo \"got $line\"");
    const std::string line = "hello\n";
    ASSERT_FALSE(child.send({reinterpret_cast<const std::uint8_t*>(line.data()), line.size()}));
    // Sized for the exact reply: 4 characters for "got ", 5 for "hello" and 1 for the newline.
    std::string reply(10, '\0');
    ASSERT_FALSE(child.receive({reinterpret_cast<std::uint8_t*>(reply.data()), reply.size()}));
    EXPECT_EQ(reply, "got hello\n");
    std::uint8_t byte;
    EXPECT_EQ(child.receive(std::span(&byte, 1)), std::errc::broken_pipe) << "then it ends";
}

TEST(ChildProcess, StartsUnderItsLimitsWithOnlyItsOwnDescriptors) {
    ChildLimits limits;
    // Bytes here, KiB in the shell's answer: 512 << 20 is 536870912, and divided by 1024 that is
    // 524288; 4 << 20 gives 4096 likewise.
    limits.address_space_bytes = std::uint64_t{512} << 20;
    limits.stack_bytes = std::uint64_t{4} << 20;
    limits.processor_seconds = 7;
    ChildProcess child =
        shell("ulimit -v; ulimit -s; ulimit -t; ulimit -c; ls /proc/self/fd", limits);
    EXPECT_EQ(everything_from(child), "524288\n4096\n7\n0\n0\n1\n2\n3\n")
        << "the limits in KiB and seconds, no core dump, and only the standard streams (3 is the "
           "folder ls reads)";
}

struct EndCase {
    std::string name;
    friend void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }
    std::string script;
    ChildEnd::Way way;
    // From here on the defaults are what a case expects when it says nothing. The cases fill
    // members by position, so their order matters.
    int exit_code = 0;
    std::string signal = {};
    std::string early_errors = {};
    std::chrono::milliseconds deadline = 20s;
};

class ChildEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(ChildEnds, EachWayIsToldApart) {
    ChildLimits limits;
    // Applies to every case, but only the busy loop uses up a second of processor time; the
    // sleeping child uses next to none and meets its deadline instead.
    limits.processor_seconds = 1;
    const auto start = std::chrono::steady_clock::now();
    ChildProcess child = shell(GetParam().script, limits, in(GetParam().deadline));
    std::uint8_t byte;
    // The Words case writes to standard error, which must arrive in early_errors and not here.
    EXPECT_TRUE(child.receive(std::span(&byte, 1))) << "it says nothing";
    const ChildEnd end = child.end();
    EXPECT_EQ(end.way, GetParam().way);
    EXPECT_EQ(end.exit_code, GetParam().exit_code);
    EXPECT_EQ(end.signal, GetParam().signal);
    EXPECT_EQ(end.early_errors, GetParam().early_errors);
    // The Deadline case is allowed 1 s + 5 s = 6 s, far below the 60 s its child would sleep.
    EXPECT_LT(std::chrono::steady_clock::now() - start, GetParam().deadline + 5s)
        << "end() waits no longer than the deadline";
}

// With exec, sleep takes the shell's own place, so the child itself is what the deadline meets; $$
// makes the shell signal itself.
INSTANTIATE_TEST_SUITE_P(
    Ways, ChildEnds,
    ::testing::Values(
        EndCase{"Exit", "exit 7", ChildEnd::Way::exited, 7},
        EndCase{"Words", "echo oops >&2; exit 1", ChildEnd::Way::exited, 1, {}, "oops\n"},
        EndCase{"Crash", "kill -SEGV $$", ChildEnd::Way::signal, 0, "SIGSEGV"},
        EndCase{"Deadline", "exec sleep 60", ChildEnd::Way::deadline, 0, {}, {}, 1s},
        EndCase{"ProcessorTime", "while :; do :; done", ChildEnd::Way::processor_limit}),
    [](const auto& info) { return info.param.name; });

TEST(ChildProcess, AProgramThatIsNotThereIsNotStarted) {
    try {
        ChildProcess("/nonexistent/helper", {}, {}, in(30s));
        FAIL() << "started";
    } catch (const std::system_error& failure) {
        EXPECT_EQ(failure.code(), std::errc::no_such_file_or_directory);
    }
}

TEST(ChildProcess, AChildGoneBeforeReadingIsABrokenPipe) {
    ChildProcess child = shell("exit 0");
    // 1 << 20 bytes is 1 MiB: a few bytes could fit in the socket's buffer and be sent without
    // error before the child is gone.
    const std::vector<std::uint8_t> lots(1 << 20, 'x');
    EXPECT_EQ(child.send(lots), std::errc::broken_pipe);
    EXPECT_EQ(child.end().way, ChildEnd::Way::exited);
}

}  // namespace
}  // namespace veskaro::platform
