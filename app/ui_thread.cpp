#include "app/ui_thread.h"

#include <QMetaObject>

void UiThreadPoster::post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (!receiver_) return;
    // Queued calls to one receiver run in the order they were queued.
    QMetaObject::invokeMethod(
        receiver_,
        [self = shared_from_this(), task = std::move(task)] {
            if (self->is_open()) task();
        },
        Qt::QueuedConnection);
}

void UiThreadPoster::close() {
    std::lock_guard lock(mutex_);
    receiver_ = nullptr;
}

bool UiThreadPoster::is_open() {
    std::lock_guard lock(mutex_);
    return receiver_ != nullptr;
}
