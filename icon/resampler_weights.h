// The filter's maths: the weights of one axis, from the Lanczos-3 kernel (see resampler.h for the
// definition). Private to the resampler's files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <list>
#include <memory>
#include <mutex>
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

// Weights of one kind, `make(in, out)`, made once for each (in, out) and shared: by the axes and
// sizes of one picture that need the same ones, by the pictures being made at the same time,
// and, while they are small, by the pictures of the same sides that come later, as a set's
// pictures often are. Weights cost up to a tenth of a small picture's work, as much as they are
// computed again; what is kept beyond its users is bounded (`kept_bytes`).
template <class Weights, Weights (*make)(std::uint32_t, std::uint32_t)>
std::shared_ptr<const Weights> shared_weights(std::uint32_t in, std::uint32_t out) {
    constexpr std::size_t kept_bytes = std::size_t{4} << 20, largest_kept = kept_bytes / 4;
    struct Entry {
        std::uint32_t in, out;
        std::weak_ptr<const Weights> used;
        std::shared_ptr<const Weights> kept;  // null once its users are all that hold it
        std::size_t bytes;
    };
    static std::mutex mutex;
    static std::list<Entry> entries;  // the latest asked for first
    const auto find = [&]() -> std::shared_ptr<const Weights> {
        for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
            if (entry->in != in || entry->out != out) continue;
            std::shared_ptr<const Weights> weights = entry->used.lock();
            if (weights) entries.splice(entries.begin(), entries, entry);
            return weights;
        }
        return nullptr;
    };
    {
        const std::lock_guard lock(mutex);
        if (std::shared_ptr<const Weights> weights = find()) return weights;
    }
    // Made outside the lock, so that other sizes are not held up; one made meanwhile by another
    // thread is taken instead, and this one dropped.
    auto made = std::make_shared<const Weights>(make(in, out));
    const std::size_t bytes =
        made->weights.size() * sizeof(float) + made->first.size() * 3 * sizeof(std::uint32_t);
    const std::lock_guard lock(mutex);
    if (std::shared_ptr<const Weights> weights = find()) return weights;
    entries.push_front({in, out, made, bytes <= largest_kept ? made : nullptr, bytes});
    std::size_t kept = 0;
    for (auto entry = entries.begin(); entry != entries.end();) {
        if (entry->kept && kept + entry->bytes > kept_bytes) entry->kept.reset();
        if (entry->kept) kept += entry->bytes;
        entry = entry->kept || !entry->used.expired() ? std::next(entry) : entries.erase(entry);
    }
    return made;
}

}  // namespace veskaro
