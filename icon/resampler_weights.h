// The filter's maths: the weights of one axis, from the Lanczos-3 kernel (see resampler.h for the
// definition). Private to the resampler's files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <list>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace veskaro {

// Weights of one axis, computed once per size: output pixel i reads `count[i]` input pixels
// from `first[i]` on, with weights at weights[i * stride ...].
struct AxisWeights {
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> count;
    std::vector<float> weights;
    std::size_t stride = 0;
};

// The weights that take `in` pixels to `out` along one axis. Each output pixel's window is whole,
// zero weights included, so that windows' starts and ends never go backwards from one output
// pixel to the next.
AxisWeights compute_axis_weights(std::uint32_t in, std::uint32_t out);

// The same, in two steps: the room for them, then the work into it (with room for one window's
// taps in `taps`, axis_weights_stride long), so that a thread can fill in weights without
// allocating (a thread that allocates takes an arena of address space of its own).
std::size_t axis_weights_stride(std::uint32_t in, std::uint32_t out);
AxisWeights axis_weights_room(std::uint32_t in, std::uint32_t out);
void fill_axis_weights(std::uint32_t in, std::uint32_t out, AxisWeights& axis,
                       std::span<double> taps);

// Weights of one kind kept for the sizes and pictures that need the same ones: by the pictures
// being made at the same time, and, while they are small, by the pictures of the same sides
// that come later, as a set's pictures often are. Weights cost up to a tenth of a small
// picture's work, as much as they are computed again; what is kept beyond its users is bounded
// (`kept_bytes`). Shared by the threads of the jobs that hold it.
template <class Weights>
class SharedWeights {
  public:
    // The weights kept for `in` to `out`, or null.
    std::shared_ptr<const Weights> find(std::uint32_t in, std::uint32_t out) {
        const std::lock_guard lock(mutex_);
        return find_locked(in, out);
    }

    // Keeps `weights`, those for `in` to `out`, unless some are kept for them already.
    void keep(std::uint32_t in, std::uint32_t out, std::shared_ptr<const Weights> weights) {
        constexpr std::size_t kept_bytes = std::size_t{4} << 20;  // ten of the largest
        const std::size_t bytes = weights->weights.size() * sizeof(float) +
                                  weights->first.size() * 3 * sizeof(std::uint32_t);
        const std::lock_guard lock(mutex_);
        if (find_locked(in, out)) return;
        auto& list = entries_;
        list.push_front({in, out, weights, weights, bytes});
        std::size_t kept = 0;
        for (auto entry = list.begin(); entry != list.end();) {
            if (entry->kept && kept + entry->bytes > kept_bytes) entry->kept.reset();
            if (entry->kept) kept += entry->bytes;
            entry = entry->kept || !entry->used.expired() ? std::next(entry) : list.erase(entry);
        }
    }

  private:
    struct Entry {
        std::uint32_t in, out;
        std::weak_ptr<const Weights> used;
        std::shared_ptr<const Weights> kept;  // null once its users are all that hold it
        std::size_t bytes;
    };

    std::shared_ptr<const Weights> find_locked(std::uint32_t in, std::uint32_t out) {
        auto& list = entries_;
        for (auto entry = list.begin(); entry != list.end(); ++entry) {
            if (entry->in != in || entry->out != out) continue;
            std::shared_ptr<const Weights> weights = entry->used.lock();
            if (weights) list.splice(list.begin(), list, entry);
            return weights;
        }
        return nullptr;
    }

    std::mutex mutex_;
    std::list<Entry> entries_;  // the latest asked for first
};

}  // namespace veskaro
