// Posting work from any thread to the UI thread.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QObject;

// Runs posted callables on the UI thread at the event loop's next turn, one at a time and in
// the order they were posted. Workers keep it alive through a shared pointer; close() (on the
// UI thread, before the window goes) makes every later post, and every post not yet run, a
// no-op, so a late worker never reaches a destroyed window or application object.
//
// The callables wait in a queue of our own; the event loop is only woken to run them. So all
// data crossing threads passes through one mutex, which race detectors can follow.
class UiThreadPoster {
  public:
    // Created on the UI thread.
    UiThreadPoster();
    ~UiThreadPoster();
    UiThreadPoster(const UiThreadPoster&) = delete;
    UiThreadPoster& operator=(const UiThreadPoster&) = delete;

    void post(std::function<void()> task);  // any thread
    void close();                           // UI thread

  private:
    class Waker;
    void run_posted();  // UI thread, when woken

    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
    bool wake_pending_ = false;
    Waker* waker_;  // lives on the UI thread until close()
};
