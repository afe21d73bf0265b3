// Posting work from any thread to the UI thread.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

// Runs posted callables on the UI thread at the event loop's next turn, one at a time and in
// the order they were posted. Workers keep it alive through a shared pointer; once the window
// that receives the work is going away, close() makes every later post, and every post not yet
// run, a no-op, so a late worker never reaches a destroyed window or application object.
class UiThreadPoster : public std::enable_shared_from_this<UiThreadPoster> {
  public:
    explicit UiThreadPoster(QObject* receiver) : receiver_(receiver) {}

    void post(std::function<void()> task);  // any thread
    void close();                           // UI thread

  private:
    bool is_open();

    std::mutex mutex_;
    QObject* receiver_;
};
