// The window's job in tests: the real one, which a test can hold at its start and then let run,
// or make fail, when it chooses; so "during a job" is exact, with small pictures and no timing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "app/ico_generator_app.h"
#include "icon/icon_job.h"

class JobGate {
  public:
    JobGate() = default;
    JobGate(const JobGate&) = delete;
    JobGate& operator=(const JobGate&) = delete;
    // A job still held when the test ends goes on and fails, so its worker ends too.
    ~JobGate() {
        fail([] { throw veskaro::IconError("the test ended"); });
    }

    // The job function for the window. It runs on the job's worker; each job waits at its start
    // while the gate is shut, then does what the gate says.
    IconJobFunction job() const {
        return
            [shared = shared_](const veskaro::IconJob& job, const veskaro::IconJobStages& stages) {
                std::function<void()> before;
                {
                    std::unique_lock lock(shared->mutex);
                    ++shared->waiting;
                    shared->changed.notify_all();
                    shared->changed.wait(lock, [&] { return !shared->shut; });
                    --shared->waiting;
                    before = shared->before;
                }
                before();
                return veskaro::run_icon_job(job, stages);
            };
    }

    // Jobs that start from now on wait at their start.
    void shut() {
        std::lock_guard lock(shared_->mutex);
        shared_->shut = true;
    }
    // True once a job waits at the shut gate; false after a minute without one.
    bool job_waiting() {
        std::unique_lock lock(shared_->mutex);
        return shared_->changed.wait_for(lock, std::chrono::minutes(1),
                                         [&] { return shared_->waiting > 0; });
    }
    // The waiting jobs and the later ones run the real job.
    void open() {
        let_through([] {});
    }
    // The waiting jobs and the later ones call `failure` before any work, which throws as the
    // core throws.
    void fail(std::function<void()> failure) { let_through(std::move(failure)); }

  private:
    void let_through(std::function<void()> before) {
        std::lock_guard lock(shared_->mutex);
        shared_->shut = false;
        shared_->before = std::move(before);
        shared_->changed.notify_all();
    }

    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool shut = false;
        int waiting = 0;
        std::function<void()> before = [] {};
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};
