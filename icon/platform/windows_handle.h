// A Windows handle closed when it goes out of scope, for the platform files and the tests' own
// Windows code. Include <windows.h> first.
#pragma once

#include <utility>

namespace veskaro::platform {

class Handle {
  public:
    Handle() = default;
    // Takes `value`, which may be null or INVALID_HANDLE_VALUE (the two ways calls say "none").
    explicit Handle(HANDLE value) : value_(value) {}
    ~Handle() { reset(); }
    Handle(Handle&& other) noexcept : value_(other.release()) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }

    bool valid() const { return value_ != nullptr && value_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return value_; }
    // Gives the handle up without closing it.
    HANDLE release() { return std::exchange(value_, nullptr); }
    void reset(HANDLE value = nullptr) {
        if (valid()) CloseHandle(value_);
        value_ = value;
    }

  private:
    HANDLE value_ = nullptr;
};

}  // namespace veskaro::platform
