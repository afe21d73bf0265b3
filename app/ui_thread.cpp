#include "app/ui_thread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

// An object of the UI thread whose events run the posted callables.
class UiThreadPoster::Waker : public QObject {
  public:
    explicit Waker(UiThreadPoster* poster) : poster_(poster) {}

  protected:
    // Only our wake-ups are custom events; nothing of the event itself is needed.
    void customEvent(QEvent*) override { poster_->run_posted(); }

  private:
    UiThreadPoster* poster_;
};

UiThreadPoster::UiThreadPoster() : waker_(new Waker(this)) {}

UiThreadPoster::~UiThreadPoster() { close(); }

void UiThreadPoster::post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (!waker_) return;
    tasks_.push_back(std::move(task));
    if (!wake_pending_) {
        wake_pending_ = true;
        // Under the lock, so close() cannot delete the waker in between.
        QCoreApplication::postEvent(waker_, new QEvent(QEvent::User));
    }
}

void UiThreadPoster::close() {
    std::lock_guard lock(mutex_);
    delete waker_;  // also drops its pending wake-up
    waker_ = nullptr;
    tasks_.clear();
}

void UiThreadPoster::run_posted() {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (!waker_ || tasks_.empty()) {
                wake_pending_ = false;
                return;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}
