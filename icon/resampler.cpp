// The streaming threads: each size's weights and sums, the workers that own them, and the queue
// of bands between the caller and the workers.
#include "icon/resampler.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "icon/resampler_kernels.h"
#include "icon/resampler_weights.h"

namespace veskaro {
namespace {

// Everything one size needs while the rows stream past, owned by one worker.
class SizeResampler {
  public:
    SizeResampler(std::uint32_t in_width, std::uint32_t in_height, IconSize size,
                  const Kernels& kernels)
        : size_(size), in_width_(in_width), kernels_(&kernels) {
        if (size.width == in_width && size.height == in_height) {
            // Nothing to filter: the picture itself is the result.
            identity_.assign(std::size_t{in_width} * in_height * 4, 0);
            return;
        }
        across_ = group_taps(compute_axis_weights(in_width, size.width));
        down_ = compute_axis_weights(in_height, size.height);
        row_floats_ = std::size_t{size.width} * 4;
        filtered_.resize(row_floats_);
        sums_.assign(row_floats_ * size.height, 0.0f);
    }

    // Source row y, already premultiplied; RGBA8 for the unfiltered case.
    void add_row(std::uint32_t y, const float* premultiplied, const std::uint8_t* rgba) {
        if (!identity_.empty()) {
            // As at every other size, a pixel without alpha has no colour.
            std::uint8_t* out = &identity_[std::size_t{y} * in_width_ * 4];
            for (std::size_t x = 0; x < std::size_t{in_width_} * 4; x += 4) {
                const bool visible = rgba[x + 3] != 0;
                for (std::size_t c = 0; c < 3; ++c) out[x + c] = visible ? rgba[x + c] : 0;
                out[x + 3] = rgba[x + 3];
            }
            return;
        }
        kernels_->filter_across(premultiplied, across_, filtered_.data());
        // Add the row into every output row whose window holds it, in source-row order, which
        // keeps the sums the same as gathering each output row's window from the top.
        while (first_open_ < size_.height &&
               down_.first[first_open_] + down_.count[first_open_] <= y) {
            ++first_open_;
        }
        for (std::uint32_t i = first_open_; i < size_.height && down_.first[i] <= y; ++i) {
            const std::uint32_t k = y - down_.first[i];
            if (k >= down_.count[i]) continue;
            kernels_->add_scaled(&sums_[i * row_floats_], filtered_.data(),
                                 down_.weights[i * down_.stride + k], row_floats_);
        }
    }

    RgbaImage finish() {
        RgbaImage image{size_.width, size_.height, {}};
        if (!identity_.empty()) {
            image.pixels = std::move(identity_);
            return image;
        }
        image.pixels.resize(row_floats_ * size_.height);
        for (std::size_t i = 0; i < size_.height; ++i) {
            unpremultiply_row(&sums_[i * row_floats_], size_.width, &image.pixels[i * row_floats_]);
        }
        return image;
    }

    bool needs_premultiplied_rows() const { return identity_.empty(); }

  private:
    IconSize size_;
    std::uint32_t in_width_;
    const Kernels* kernels_;
    GroupedWeights across_;
    AxisWeights down_;
    std::size_t row_floats_ = 0;
    std::vector<float> filtered_;
    std::vector<float> sums_;
    std::uint32_t first_open_ = 0;
    Bytes identity_;
};

struct Batch {
    std::shared_ptr<const std::uint8_t> rows;
    std::uint32_t first_row = 0;
    std::uint32_t count = 0;
};

// Batches queued per worker before add_rows waits: enough to keep the workers busy, few enough
// to keep memory flat.
constexpr std::size_t max_queued_batches = 4;

}  // namespace

struct StreamingResampler::Shared {
    struct Worker {
        std::vector<std::size_t> size_indices;
        std::vector<SizeResampler> sizes;
        std::vector<float> premultiplied;  // one source row, with zero pixels past its end
        bool any_filtered = false;
        std::deque<Batch> queue;
        std::exception_ptr failure;
        std::thread thread;
    };

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    const Kernels* kernels = nullptr;
    std::uint32_t rows_added = 0;
    std::size_t size_count = 0;
    bool on_caller_thread = false;  // no worker could start: add_rows does the work itself
    std::mutex mutex;
    std::condition_variable changed;
    bool closing = false;  // no more batches: finish, or give up
    std::vector<Worker> workers;

    void process(Worker& worker, const Batch& batch) {
        for (std::uint32_t r = 0; r < batch.count; ++r) {
            const std::uint8_t* rgba = batch.rows.get() + std::size_t{r} * width * 4;
            if (worker.any_filtered) {
                kernels->premultiply_row(rgba, width, worker.premultiplied.data());
            }
            for (SizeResampler& size : worker.sizes) {
                size.add_row(batch.first_row + r, worker.premultiplied.data(), rgba);
            }
        }
    }

    // Whatever fails on a worker (memory above all) is carried to finish() and thrown on the
    // caller's thread.
    void run(Worker& worker) noexcept {
        try {
            for (;;) {
                Batch batch;
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return !worker.queue.empty() || closing; });
                    if (worker.queue.empty()) return;
                    batch = std::move(worker.queue.front());
                    worker.queue.pop_front();
                }
                changed.notify_all();
                process(worker, batch);
            }
        } catch (...) {
            std::lock_guard lock(mutex);
            worker.failure = std::current_exception();
            worker.queue.clear();
            closing = true;
            changed.notify_all();
        }
    }

    void stop() {
        {
            std::lock_guard lock(mutex);
            closing = true;
        }
        changed.notify_all();
        for (Worker& worker : workers) {
            if (worker.thread.joinable()) worker.thread.join();
        }
    }
};

StreamingResampler::StreamingResampler(std::uint32_t width, std::uint32_t height,
                                       std::span<const IconSize> sizes, unsigned threads,
                                       ResamplerKernels kernels)
    : shared_(std::make_unique<Shared>()) {
    if (width == 0 || height == 0) throw std::invalid_argument("a picture without pixels");
    for (const IconSize& size : sizes) {
        if (size.width == 0 || size.height == 0) throw std::invalid_argument("a size of 0");
    }
    Shared& s = *shared_;
    s.width = width;
    s.height = height;
    s.kernels = &kernels_for(kernels);
    s.size_count = sizes.size();

    // The caller decodes on its own thread, so the workers take the remaining cores.
    const std::size_t cores = std::max(2u, std::thread::hardware_concurrency());
    const std::size_t wanted = threads == no_workers ? 1 : threads != 0 ? threads : cores - 1;
    const std::size_t worker_count =
        std::clamp<std::size_t>(wanted, 1, std::max<std::size_t>(sizes.size(), 1));
    s.workers.resize(worker_count);
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        Shared::Worker& worker = s.workers[k % worker_count];
        worker.size_indices.push_back(k);
        worker.sizes.emplace_back(width, height, sizes[k], *s.kernels);
        worker.any_filtered = worker.any_filtered || worker.sizes.back().needs_premultiplied_rows();
    }
    for (Shared::Worker& worker : s.workers) {
        if (worker.any_filtered) {
            worker.premultiplied.assign((std::size_t{width} + row_padding_pixels) * 4, 0.0f);
        }
    }
    if (threads == no_workers) {
        s.on_caller_thread = true;
        return;
    }
    try {
        for (Shared::Worker& worker : s.workers) {
            worker.thread = std::thread([&s, &worker] { s.run(worker); });
        }
    } catch (const std::system_error&) {
        // No thread to spare (the system is short of memory or of threads): the caller's thread
        // does all the work as the rows arrive, with the same result.
        s.stop();
        s.closing = false;
        s.on_caller_thread = true;
    } catch (...) {
        s.stop();
        throw;
    }
}

StreamingResampler::~StreamingResampler() { shared_->stop(); }

void StreamingResampler::add_rows(std::shared_ptr<const std::uint8_t> rows, std::uint32_t count) {
    Shared& s = *shared_;
    if (count == 0) return;
    if (count > s.height - s.rows_added)
        throw std::invalid_argument("more rows than the picture has");
    if (s.on_caller_thread) {
        const Batch batch{std::move(rows), s.rows_added, count};
        for (Shared::Worker& worker : s.workers) s.process(worker, batch);
        s.rows_added += count;
        return;
    }
    std::unique_lock lock(s.mutex);
    s.changed.wait(lock, [&] {
        return s.closing || std::all_of(s.workers.begin(), s.workers.end(), [](const auto& w) {
                   return w.queue.size() < max_queued_batches;
               });
    });
    if (!s.closing) {
        for (Shared::Worker& worker : s.workers)
            worker.queue.push_back({rows, s.rows_added, count});
    }
    s.rows_added += count;
    lock.unlock();
    s.changed.notify_all();
}

std::vector<RgbaImage> StreamingResampler::finish() {
    Shared& s = *shared_;
    s.stop();
    for (Shared::Worker& worker : s.workers) {
        if (worker.failure) std::rethrow_exception(worker.failure);
    }
    if (s.rows_added != s.height) throw std::logic_error("not every row of the picture was added");

    std::vector<RgbaImage> results(s.size_count);
    for (Shared::Worker& worker : s.workers) {
        for (std::size_t k = 0; k < worker.sizes.size(); ++k) {
            results[worker.size_indices[k]] = worker.sizes[k].finish();
        }
    }
    return results;
}

std::vector<RgbaImage> resample_lanczos(const RgbaImage& source, std::span<const IconSize> sizes,
                                        ResamplerKernels kernels) {
    StreamingResampler resampler(source.width, source.height, sizes, 0, kernels);
    // The rows stay owned by `source`, which outlives the resampler's use of them.
    resampler.add_rows(
        std::shared_ptr<const std::uint8_t>(std::shared_ptr<void>(), source.pixels.data()),
        source.height);
    return resampler.finish();
}

}  // namespace veskaro
