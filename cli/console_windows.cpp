// The Windows side of console.h: arguments from the UTF-16 command line, UTF-16 text for a
// console, bytes unchanged for anything else.
#include "cli/console.h"

#define NOMINMAX 1  // as mingw's C++ library has it: std::min, not the macro
#include <windows.h>

#include <shellapi.h>  // after windows.h, whose types it uses

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string_view>

namespace veskaro {
namespace {

std::string utf8_from_wide(std::wstring_view text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

// How many of the first `size` bytes form whole UTF-8 characters; a character cut off at the
// end (at most three bytes) waits for the rest of its bytes.
std::size_t whole_characters(const char* text, std::size_t size) {
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(text[size - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? size - back : size;
    }
    return size;
}

// Output to one standard handle. A console gets UTF-16 through WriteConsoleW, because a
// console shows bytes in its own code page (936 on a Chinese system) and would garble UTF-8;
// a file or a pipe gets the UTF-8 bytes themselves.
class StandardHandleBuffer : public std::streambuf {
  public:
    explicit StandardHandleBuffer(DWORD which) : handle_(GetStdHandle(which)) {
        DWORD mode = 0;
        console_ = handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE &&
                   GetConsoleMode(handle_, &mode) != 0;
        setp(buffer_, buffer_ + sizeof buffer_);
    }

    // Writes what is left, a cut-off character included.
    bool finish() { return write_out(true); }

  protected:
    int_type overflow(int_type c) override {
        if (!write_out(false)) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    int sync() override { return write_out(false) ? 0 : -1; }

  private:
    bool write_out(bool everything) {
        const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
        const std::size_t ready = console_ && !everything ? whole_characters(pbase(), size) : size;
        const bool written = console_ ? write_console(pbase(), ready) : write_bytes(pbase(), ready);
        std::memmove(buffer_, pbase() + ready, size - ready);
        setp(buffer_, buffer_ + sizeof buffer_);
        pbump(static_cast<int>(size - ready));
        return written;
    }

    bool write_console(const char* text, std::size_t size) {
        if (size == 0) return true;
        const int length = static_cast<int>(size);
        std::wstring wide(
            static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, text, length, nullptr, 0)),
            L'\0');
        MultiByteToWideChar(CP_UTF8, 0, text, length, wide.data(), static_cast<int>(wide.size()));
        for (std::size_t done = 0; done < wide.size();) {
            DWORD count = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
            if (!WriteConsoleW(handle_, wide.data() + done, chunk, &count, nullptr) || count == 0)
                return false;
            done += count;
        }
        return true;
    }

    bool write_bytes(const char* bytes, std::size_t size) {
        for (std::size_t done = 0; done < size;) {
            DWORD count = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1 << 20));
            if (!WriteFile(handle_, bytes + done, chunk, &count, nullptr) || count == 0)
                return false;
            done += count;
        }
        return true;
    }

    HANDLE handle_;
    bool console_ = false;
    char buffer_[4096];
};

}  // namespace

std::vector<std::string> utf8_arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
    std::vector<std::string> arguments;
    for (int k = 1; k < count; ++k) arguments.push_back(utf8_from_wide(wide[k]));
    LocalFree(wide);
    return arguments;
}

std::filesystem::path running_program() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) return {};
        if (length < name.size()) return std::filesystem::path(name.substr(0, length));
        name.resize(2 * name.size());  // cut off: a longer name
    }
}

struct ConsoleStreams::State {
    StandardHandleBuffer out{STD_OUTPUT_HANDLE};
    StandardHandleBuffer err{STD_ERROR_HANDLE};
    std::streambuf* old_out = nullptr;
    std::streambuf* old_err = nullptr;
};

ConsoleStreams::ConsoleStreams() : state_(std::make_unique<State>()) {
    // The last-resort message goes to C's stderr, which text mode would give "\r\n". Standard
    // input and output are switched to binary by the icon core where it uses them.
    _setmode(_fileno(stderr), _O_BINARY);
    std::cout.flush();
    std::cerr.flush();
    state_->old_out = std::cout.rdbuf(&state_->out);
    state_->old_err = std::cerr.rdbuf(&state_->err);
}

ConsoleStreams::~ConsoleStreams() {
    std::cout.flush();
    std::cerr.flush();
    state_->out.finish();
    state_->err.finish();
    std::cout.rdbuf(state_->old_out);
    std::cerr.rdbuf(state_->old_err);
}

}  // namespace veskaro
