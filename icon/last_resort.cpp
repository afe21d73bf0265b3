#include "icon/last_resort.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

namespace veskaro {
namespace {

// Allocates nothing on its way to the message: it runs when no memory may be left at all.
[[noreturn]] void end_with_message() noexcept {
    // Without an exception in flight, the runtime could not even allocate one.
    const char* message = "内存不足，无法继续处理\n";
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::bad_alloc&) {
        } catch (...) {
            message = "程序内部错误，处理已中止\n";
        }
    }
    std::fputs(message, stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

void end_with_message_on_terminate() { std::set_terminate(end_with_message); }

}  // namespace veskaro
