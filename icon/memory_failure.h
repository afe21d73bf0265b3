// Memory that runs out, wherever in a job it does, ends the job with one sentence.
#pragma once

#include <new>
#include <stdexcept>
#include <utility>

#include "icon/messages.h"

namespace veskaro {

// Calls `work` and returns what it returns. When memory runs out inside it (std::bad_alloc, or
// std::length_error from a container asked to grow beyond what it can hold), throws
// `failure(out_of_memory_cause())` instead, e.g. a reading_failure naming the source.
template <typename Work, typename Failure>
decltype(auto) on_memory_failure(Work&& work, Failure&& failure) {
    try {
        return std::forward<Work>(work)();
    } catch (const std::bad_alloc&) {
        throw failure(out_of_memory_cause());
    } catch (const std::length_error&) {
        throw failure(out_of_memory_cause());
    }
}

}  // namespace veskaro
