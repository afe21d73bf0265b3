// The window's jobs in tests: the real ones, which a test can hold at their start (a set: at the
// start of each picture) and then let run, or make fail, when it chooses; so "during a job" is
// exact, with small pictures and no timing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

#include "app/window/ico_generator_app.h"
#include "icon/icon_job.h"
#include "icon/icon_set.h"

class JobGate {
  public:
    JobGate() = default;
    JobGate(const JobGate&) = delete;
    JobGate& operator=(const JobGate&) = delete;
    // A job still held when the test ends goes on and fails, so its worker ends too; a set held
    // goes on with its pictures, and is waited for, so that it writes nothing once the test has
    // left its folder.
    ~JobGate() {
        fail([] { throw veskaro::IconError("the test ended"); });
        std::unique_lock lock(shared_->mutex);
        shared_->changed.wait_for(lock, std::chrono::minutes(2),
                                  [&] { return shared_->running_sets == 0; });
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

    // The set function for the window: the real one, each picture waiting at its start while
    // the gate is shut. (A set's pictures are never failed here: the real job fails them.)
    IconSetFunction set() const {
        return [shared = shared_](const veskaro::IconSetJob& job,
                                  const veskaro::IconSetEvents& events, std::stop_token stop) {
            {
                std::lock_guard lock(shared->mutex);
                ++shared->running_sets;
            }
            veskaro::IconSetEvents held = events;
            held.started = [shared, started = events.started](std::size_t picture) {
                {
                    std::unique_lock lock(shared->mutex);
                    ++shared->waiting;
                    shared->changed.notify_all();
                    shared->changed.wait(lock, [&] { return !shared->shut; });
                    --shared->waiting;
                    ++shared->pictures_started;
                }
                if (started) started(picture);
            };
            std::vector<veskaro::IconSetOutcome> outcomes = veskaro::run_icon_set(job, held, stop);
            std::lock_guard lock(shared->mutex);
            --shared->running_sets;
            shared->changed.notify_all();
            return outcomes;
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
    // How many pictures of sets have passed the gate.
    int pictures_started() {
        std::lock_guard lock(shared_->mutex);
        return shared_->pictures_started;
    }
    // True once no set runs; false after two minutes of one running.
    bool sets_ended() {
        std::unique_lock lock(shared_->mutex);
        return shared_->changed.wait_for(lock, std::chrono::minutes(2),
                                         [&] { return shared_->running_sets == 0; });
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
        int running_sets = 0;
        int pictures_started = 0;
        std::function<void()> before = [] {};
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};
