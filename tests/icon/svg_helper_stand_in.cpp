// A stand-in for veskaro-svg-helper.exe on Windows: it takes the conversation as the helper does
// (svg_helper/system.h, with the helper's own guards and walls, on a thread with the helper's
// stack), speaks icon/svg_protocol.h, and does what the document's first word asks, one way for
// each way a helper can behave or end (svg_source_windows_test.cpp lists them):
//
//   draw                 the document is 16 × 16 and every pixel is 0, 128, 255, 255
//   size-nan             its width is not a number
//   unknown-status       a status the protocol does not have
//   other-version        the reply of another build
//   exit N [WORDS]       ends with exit code N, WORDS on standard error first
//   crash                writes through a null pointer
//   overflow-the-stack   calls itself without end
//   abort                calls abort()
//   throw                throws a C++ exception that nothing catches, as a Rust panic unwinds
//   hang                 sleeps
//   spin                 computes without end
//   allocate             allocates with malloc, each block used, until it fails (or 1 GiB)
//   commit-then-crash    commits memory behind malloc's back until that fails, then crashes
//   start-a-process      starts cmd.exe
//   write FILE           creates FILE
//   handle N             uses the handle numbered N
//   tell-the-process-id  answers with its process id as the document's width, then sleeps
//
// A stand-in that manages what its walls should stop answers that it is damaged, with words
// that say what it managed. Started as `svg_helper_stand_in --start-and-vanish`, it plays a
// program that uses the core instead: it starts itself as the helper (tell-the-process-id), prints
// the helper's process id, and ends at once, leaving the helper to its job object.
#define NOMINMAX 1
#include <io.h>
#include <windows.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "icon/platform/child_process.h"
#include "icon/svg_protocol.h"
#include "svg_helper/sandbox.h"
#include "svg_helper/system.h"

namespace {

using namespace veskaro;
using svg_helper::Channel;

void send_open_reply(const Channel& channel, svg_protocol::OpenReply reply,
                     const std::string& text = {}) {
    reply.text_bytes = static_cast<std::uint32_t>(text.size());
    svg_helper::write_all(channel, &reply, sizeof reply);
    svg_helper::write_all(channel, text.data(), text.size());
}

// What escaped its walls, told to the parent as the document's damage.
int escaped(const Channel& channel, const std::string& what) {
    svg_protocol::OpenReply reply;
    reply.status = svg_protocol::Status::damaged;
    send_open_reply(channel, reply, what);
    return 0;
}

// Draws in its colour, each size asked for, until the parent closes its end.
int draw(const Channel& channel) {
    svg_protocol::OpenReply opened;
    opened.width = 16;
    opened.height = 16;
    send_open_reply(channel, opened);
    svg_protocol::DrawRequest size;
    while (svg_helper::read_exact(channel, &size, sizeof size)) {
        const svg_protocol::DrawReply drawn;
        std::vector<std::uint8_t> pixels;
        for (std::uint32_t k = 0; k < size.width * size.height; ++k) {
            pixels.insert(pixels.end(), {0, 128, 255, 255});
        }
        if (!svg_helper::write_all(channel, &drawn, sizeof drawn) ||
            !svg_helper::write_all(channel, pixels.data(), pixels.size())) {
            break;
        }
    }
    return 0;
}

void crash() { *static_cast<volatile int*>(nullptr) = 1; }

// Calls itself until its stack overflows, a kilobyte of it at a time.
[[gnu::noinline]] int deeper(int depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (depth == std::numeric_limits<int>::max()) return frame[0];
    return deeper(depth + 1) + frame[0];
}

int act(const Channel& channel, int report, std::istringstream& document) {
    std::string word;
    document >> word;
    if (word == "draw") return draw(channel);
    if (word == "size-nan") {
        svg_protocol::OpenReply reply;
        reply.width = std::nan("");
        reply.height = 16;
        send_open_reply(channel, reply);
        return 0;
    }
    if (word == "unknown-status") {
        svg_protocol::OpenReply reply;
        reply.status = static_cast<svg_protocol::Status>(99);
        send_open_reply(channel, reply);
        return 0;
    }
    if (word == "other-version") {
        svg_protocol::OpenReply reply;
        reply.version = svg_protocol::version - 1;
        send_open_reply(channel, reply);
        return 0;
    }
    if (word == "exit") {
        int code = 0;
        document >> code;
        std::string words;
        std::getline(document >> std::ws, words);
        if (!words.empty()) {
            words += "\n";
            _write(report, words.data(), static_cast<unsigned>(words.size()));
        }
        return code;
    }
    if (word == "crash") crash();
    if (word == "overflow-the-stack") return deeper(0);
    if (word == "abort") std::abort();
    if (word == "throw") throw std::runtime_error("thrown");
    if (word == "hang" || word == "tell-the-process-id") {
        if (word == "tell-the-process-id") {
            svg_protocol::OpenReply reply;
            reply.width = GetCurrentProcessId();
            reply.height = 1;
            send_open_reply(channel, reply);
        }
        Sleep(60'000);
        return escaped(channel, "slept for a minute");
    }
    if (word == "spin") {
        const ULONGLONG start = GetTickCount64();
        while (GetTickCount64() - start < 60'000) {
        }
        return escaped(channel, "computed for a minute");
    }
    if (word == "allocate") {
        // Blocks used, so that the memory is really taken; at most 1 GiB, where a system that
        // holds no limit would otherwise give all it has.
        constexpr std::size_t block = 8 << 20;
        for (std::size_t taken = 0; taken < (std::size_t{1} << 30); taken += block) {
            void* memory = std::malloc(block);
            if (memory == nullptr) return svg_protocol::exit_out_of_memory;
            std::memset(memory, 1, block);
        }
        return escaped(channel, "allocated 1 GiB");
    }
    if (word == "commit-then-crash") {
        constexpr std::size_t block = 8 << 20;
        for (std::size_t taken = 0; taken < (std::size_t{1} << 30); taken += block) {
            if (VirtualAlloc(nullptr, block, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE) == nullptr) {
                crash();
            }
        }
        return escaped(channel, "committed 1 GiB");
    }
    if (word == "start-a-process") {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        wchar_t command_line[] = L"cmd.exe /c exit 0";
        if (CreateProcessW(nullptr, command_line, nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                           nullptr, nullptr, &startup, &started)) {
            return escaped(channel, "started a process");
        }
        return draw(channel);
    }
    if (word == "write") {
        std::string file;
        std::getline(document >> std::ws, file);
        const std::wstring name =
            std::filesystem::path(std::u8string(file.begin(), file.end())).wstring();
        const HANDLE written = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (written != INVALID_HANDLE_VALUE) {
            CloseHandle(written);
            return escaped(channel, "wrote " + file);
        }
        return draw(channel);
    }
    if (word == "handle") {
        unsigned long long number = 0;
        document >> number;
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(number), &flags)) {
            return escaped(channel, "holds handle " + std::to_string(number));
        }
        return draw(channel);
    }
    return svg_protocol::exit_bad_request;
}

int helper() {
    const Channel channel = svg_helper::channel_to_the_parent();
    const int report = svg_helper::standard_error_for_reports();
    svg_protocol::OpenRequest request;
    if (!svg_helper::read_exact(channel, &request, sizeof request)) return 0;
    std::string base_file(request.base_file_bytes, '\0');
    if (!svg_helper::read_exact(channel, base_file.data(), base_file.size())) return 0;
    try {
        svg_helper::enter_sandbox(std::filesystem::path(), report);
    } catch (const svg_helper::SandboxFailure& failure) {
        const std::string text = std::string(failure.what()) + "\n";
        _write(report, text.data(), static_cast<unsigned>(text.size()));
        return svg_protocol::exit_sandbox_failed;
    }
    std::string text(request.document_bytes, '\0');
    if (!svg_helper::read_exact(channel, text.data(), text.size())) return 0;
    std::istringstream document(text);
    return svg_helper::run_on_a_stack_of_its_own([&] { return act(channel, report, document); });
}

// Starts itself as the helper and ends, without a word to it, once the helper runs.
int start_and_vanish() {
    wchar_t program[MAX_PATH];
    if (GetModuleFileNameW(nullptr, program, MAX_PATH) == 0) return 1;
    platform::ChildProcess child(program, {}, {},
                                 std::chrono::steady_clock::now() + std::chrono::minutes(1));
    const std::string document = "tell-the-process-id";
    svg_protocol::OpenRequest request;
    request.document_bytes = document.size();
    svg_protocol::OpenReply reply;
    if (child.send({reinterpret_cast<const std::uint8_t*>(&request), sizeof request}) ||
        child.send({reinterpret_cast<const std::uint8_t*>(document.data()), document.size()}) ||
        child.receive({reinterpret_cast<std::uint8_t*>(&reply), sizeof reply})) {
        return 1;
    }
    std::printf("%lu\n", static_cast<unsigned long>(reply.width));
    std::fflush(stdout);
    // As a program does that crashes or is killed: its handles close as it ends.
    TerminateProcess(GetCurrentProcess(), 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--start-and-vanish") == 0) return start_and_vanish();
    return helper();
}
