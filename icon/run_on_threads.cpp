/*
 * Draws task numbers from one shared atomic counter, on the calling thread and its helpers alike,
 * so that whoever is free takes the next; failures wait until all helpers are joined.
 */
#include "icon/run_on_threads.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace veskaro {

void run_on_threads(std::size_t count, unsigned threads,
                    const std::function<void(std::size_t)>& task) {
    std::vector<std::exception_ptr> failures(count);
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t k; (k = next.fetch_add(1)) < count;) {
            try {
                task(k);
            } catch (...) {
                // Each task has its own slot, so threads write here without a lock.
                failures[k] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> helpers;
    // hardware_concurrency() may return 0; the loop below then starts no helper and the caller
    // runs everything.
    const std::size_t wanted =
        std::min<std::size_t>(threads != 0 ? threads : std::thread::hardware_concurrency(), count);
    helpers.reserve(wanted);  // before any thread runs, so adding one never reallocates
    for (std::size_t k = 1; k < wanted; ++k) {
        try {
            helpers.emplace_back(work);
        } catch (...) {
            break;  // no thread to spare: the calling thread does what no helper took
        }
    }
    work();
    for (std::thread& helper : helpers) helper.join();
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

}  // namespace veskaro
