// An observable string: whatever is bound to it shows every change at once.
#pragma once

#include <QString>
#include <functional>
#include <utility>
#include <vector>

class TextVariable {
  public:
    explicit TextVariable(QString initial = {}) : value_(std::move(initial)) {}
    TextVariable(const TextVariable&) = delete;
    TextVariable& operator=(const TextVariable&) = delete;

    const QString& get() const { return value_; }

    void set(const QString& value) {
        if (value == value_) return;
        value_ = value;
        for (const auto& observer : observers_) observer(value_);
    }

    // Calls `observer` with the current value now and with every new value afterwards.
    void observe(std::function<void(const QString&)> observer) {
        observer(value_);
        observers_.push_back(std::move(observer));
    }

  private:
    QString value_;
    std::vector<std::function<void(const QString&)>> observers_;
};
