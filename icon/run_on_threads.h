// A few tasks spread over threads, for the work the core does in parallel.
#pragma once

#include <cstddef>
#include <functional>

namespace veskaro {

// Runs task(0) ... task(count - 1) on `threads` threads (0 for one per core), the calling thread
// included, and rethrows the first failure, in the order of the tasks, once all have ended.
// Where the system has no thread to spare, fewer threads do the same work.
void run_on_threads(std::size_t count, unsigned threads,
                    const std::function<void(std::size_t)>& task);

}  // namespace veskaro
