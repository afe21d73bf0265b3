// Observable values: whatever is bound to one shows every change at once.
#pragma once

#include <QString>
#include <functional>
#include <utility>
#include <vector>

template <typename T>
class ObservedValue {
  public:
    explicit ObservedValue(T initial = {}) : value_(std::move(initial)) {}
    ObservedValue(const ObservedValue&) = delete;
    ObservedValue& operator=(const ObservedValue&) = delete;

    const T& get() const { return value_; }

    // Tells the observers, in the order they came, unless the value stays the same.
    void set(const T& value) {
        if (value == value_) return;
        value_ = value;
        for (const auto& observer : observers_) observer(value_);
    }

    // Calls `observer` with the current value now and with every new value afterwards. Watching
    // changes nothing of the value: a reader given the value as const may watch it.
    void observe(std::function<void(const T&)> observer) const {
        observer(value_);
        observers_.push_back(std::move(observer));
    }

  private:
    T value_;
    mutable std::vector<std::function<void(const T&)>> observers_;
};

// A text that widgets show, as the window's texts (the picture's path, the output name, the
// status) are.
using TextVariable = ObservedValue<QString>;
