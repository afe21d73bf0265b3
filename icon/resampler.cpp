// The streaming threads: each size's weights and sums, the workers that own them, and the queue
// of bands between the caller and the workers.
#include "icon/resampler.h"

#include <algorithm>
#include <array>
#include <atomic>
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

struct WeightCache {
    SharedWeights<AxisWeights> axes;
    SharedWeights<GroupedWeights> grouped;
};

std::shared_ptr<WeightCache> make_weight_cache() { return std::make_shared<WeightCache>(); }

namespace {

// Everything one size needs while the rows stream past, owned by one worker.
class SizeResampler {
  public:
    // `cache` may be null: weights are then made here and kept for no one else.
    SizeResampler(std::uint32_t in_width, std::uint32_t in_height, IconSize size,
                  const Kernels& kernels, WeightCache* cache)
        : size_(size), in_width_(in_width), kernels_(&kernels), cache_(cache) {
        if (is_identity(in_width, in_height, size)) {
            // Nothing to filter: the picture itself is the result.
            identity_.assign(std::size_t{in_width} * in_height * 4, 0);
            return;
        }
        // Weights made before are shared; the room for the others is taken here, on the
        // caller's thread, and make_weights() fills it in on the worker's.
        in_height_ = in_height;
        if (cache_) {
            down_ = cache_->axes.find(in_height, size.height);
            across_ = cache_->grouped.find(in_width, size.width);
        }
        const bool same_axes = in_width == in_height && size.width == size.height;
        if (!down_)
            down_room_ = std::make_shared<AxisWeights>(axis_weights_room(in_height, size.height));
        if (!across_) {
            across_room_ =
                std::make_shared<GroupedWeights>(grouped_weights_room(in_width, size.width));
            if (!same_axes) {
                if (cache_) across_axis_ = cache_->axes.find(in_width, size.width);
                if (!across_axis_) {
                    across_axis_room_ =
                        std::make_shared<AxisWeights>(axis_weights_room(in_width, size.width));
                }
            }
        }
        if (down_room_ || across_axis_room_) {
            taps_.resize(std::max(axis_weights_stride(in_width, size.width),
                                  axis_weights_stride(in_height, size.height)));
        }
        row_floats_ = std::size_t{size.width} * 4;
        filtered_.resize(row_floats_);
        sums_.assign(row_floats_ * size.height, 0.0f);
        pixels_.resize(row_floats_ * size.height);
    }

    // On the worker's thread, before the first row: the weights that were not made before, into
    // the room taken for them.
    void make_weights() {
        if (down_room_) {
            fill_axis_weights(in_height_, size_.height, *down_room_, taps_);
            down_ = down_room_;
        }
        if (across_room_) {
            if (across_axis_room_) {
                fill_axis_weights(in_width_, size_.width, *across_axis_room_, taps_);
                across_axis_ = across_axis_room_;
            }
            fill_grouped_weights(across_axis_ ? *across_axis_ : *down_, *across_room_);
            across_ = across_room_;
        }
    }

    // On the caller's thread, once the worker has ended: the weights made here, kept for others.
    void keep_weights() const {
        if (!cache_) return;
        if (down_room_ && down_) cache_->axes.keep(in_height_, size_.height, down_);
        if (across_axis_room_ && across_axis_) {
            cache_->axes.keep(in_width_, size_.width, across_axis_);
        }
        if (across_room_ && across_) cache_->grouped.keep(in_width_, size_.width, across_);
    }

    static bool is_identity(std::uint32_t in_width, std::uint32_t in_height, IconSize size) {
        return size.width == in_width && size.height == in_height;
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
        kernels_->filter_across(premultiplied, *across_, filtered_.data());
        // Add the row into every output row whose window holds it, in source-row order, which
        // keeps the sums the same as gathering each output row's window from the top.
        const AxisWeights& down = *down_;
        while (first_open_ < size_.height &&
               down.first[first_open_] + down.count[first_open_] <= y) {
            ++first_open_;
        }
        for (std::uint32_t i = first_open_; i < size_.height && down.first[i] <= y; ++i) {
            const std::uint32_t k = y - down.first[i];
            if (k >= down.count[i]) continue;
            kernels_->add_scaled(&sums_[i * row_floats_], filtered_.data(),
                                 down.weights[i * down.stride + k], row_floats_);
        }
        // The output rows whose windows end here are final: their pixels now, not at the end.
        while (next_final_ < size_.height &&
               down.first[next_final_] + down.count[next_final_] <= y + 1) {
            finish_row(next_final_++);
        }
    }

    RgbaImage finish() {
        RgbaImage image{size_.width, size_.height, {}};
        if (!identity_.empty()) {
            image.pixels = std::move(identity_);
            return image;
        }
        while (next_final_ < size_.height) finish_row(next_final_++);
        image.pixels = std::move(pixels_);
        return image;
    }

  private:
    void finish_row(std::size_t i) {
        unpremultiply_row(&sums_[i * row_floats_], size_.width, &pixels_[i * row_floats_]);
    }

    IconSize size_;
    std::uint32_t in_width_;
    const Kernels* kernels_;
    WeightCache* cache_;            // where weights are shared, or null
    Bytes pixels_;                  // the result, row by row as each is final
    std::uint32_t next_final_ = 0;  // the first output row not yet final
    std::uint32_t in_height_ = 0;
    std::shared_ptr<const GroupedWeights> across_;
    std::shared_ptr<const AxisWeights> down_;
    std::shared_ptr<const AxisWeights> across_axis_;  // when the axes differ and across_ is made
    // The room for the weights make_weights() makes, and for one window's taps meanwhile.
    std::shared_ptr<AxisWeights> down_room_, across_axis_room_;
    std::shared_ptr<GroupedWeights> across_room_;
    std::vector<double> taps_;
    std::size_t row_floats_ = 0;
    std::vector<float> filtered_;
    std::vector<float> sums_;
    std::uint32_t first_open_ = 0;
    Bytes identity_;
};

// The floats of bands done with, kept for the next bands: a band's floats are four times its
// bytes, and taking them fresh from the system for every band costs more than premultiplying.
class FloatPool {
  public:
    struct Floats {
        std::unique_ptr<float[]> data;
        std::size_t count = 0;
    };

    Floats take(std::size_t count) {
        {
            std::lock_guard lock(mutex_);
            for (auto spare = spares_.begin(); spare != spares_.end(); ++spare) {
                if (spare->count < count) continue;
                Floats floats = std::move(*spare);
                spares_.erase(spare);
                return floats;
            }
        }
        return {std::unique_ptr<float[]>(new float[count]), count};
    }

    void give(Floats floats) noexcept {
        std::lock_guard lock(mutex_);
        // Never more than the bands in flight at once; room for them was taken before.
        if (spares_.size() < spares_.capacity()) spares_.push_back(std::move(floats));
    }

    void reserve(std::size_t bands) { spares_.reserve(bands); }

  private:
    std::mutex mutex_;
    std::vector<Floats> spares_;
};

// A band's rows premultiplied once for every worker. Rows are claimed in order by whichever
// worker needs one that nobody has claimed yet, so the work is shared among the workers that
// reach the band together, and one that arrives later finds it done. A worker waits only for a
// row another worker is premultiplying at that moment.
class PremultipliedBand {
  public:
    PremultipliedBand(std::uint32_t width, std::uint32_t count, FloatPool& pool)
        : width_(width),
          count_(count),
          row_floats_((std::size_t{width} + row_padding_pixels) * 4),
          pool_(pool),
          floats_(pool.take(row_floats_ * count)),
          ready_(new std::atomic<bool>[count]) {
        for (std::uint32_t r = 0; r < count; ++r) ready_[r].store(false, std::memory_order_relaxed);
    }
    ~PremultipliedBand() { pool_.give(std::move(floats_)); }
    PremultipliedBand(const PremultipliedBand&) = delete;
    PremultipliedBand& operator=(const PremultipliedBand&) = delete;

    // Row r of the band, premultiplied; `rgba` is the band's first row.
    const float* row(std::uint32_t r, const std::uint8_t* rgba, const Kernels& kernels) {
        // Rows up to r first; while another worker finishes row r, the rows after it.
        while (!ready_[r].load()) {
            if (premultiply_next(rgba, kernels)) continue;
            // Every row is claimed: row r takes another worker a few microseconds more.
            for (int spin = 0; spin < 64 && !ready_[r].load(); ++spin) std::this_thread::yield();
            if (ready_[r].load()) break;
            ++waiters_;
            std::unique_lock lock(mutex_);
            done_.wait(lock, [&] { return ready_[r].load(); });
            --waiters_;
        }
        return &floats_.data[r * row_floats_];
    }

  private:
    // Premultiplies the first row nobody has claimed; false when every row is claimed.
    bool premultiply_next(const std::uint8_t* rgba, const Kernels& kernels) {
        if (next_.load(std::memory_order_relaxed) >= count_) return false;
        const std::uint32_t k = next_.fetch_add(1, std::memory_order_relaxed);
        if (k >= count_) return false;
        float* out = &floats_.data[k * row_floats_];
        kernels.premultiply_row(rgba + std::size_t{k} * width_ * 4, width_, out);
        std::fill(out + std::size_t{width_} * 4, out + row_floats_, 0.0f);
        ready_[k].store(true);
        if (waiters_.load() > 0) {
            { std::lock_guard lock(mutex_); }
            done_.notify_all();
        }
        return true;
    }

    std::uint32_t width_;
    std::uint32_t count_;
    std::size_t row_floats_;  // one row with zero pixels past its end
    FloatPool& pool_;
    FloatPool::Floats floats_;
    std::unique_ptr<std::atomic<bool>[]> ready_;
    std::atomic<std::uint32_t> next_{0};  // the first row nobody has claimed
    std::atomic<int> waiters_{0};
    std::mutex mutex_;
    std::condition_variable done_;
};

struct Batch {
    std::shared_ptr<const std::uint8_t> rows;
    std::shared_ptr<PremultipliedBand> premultiplied;  // null when no size filters
    std::uint32_t first_row = 0;
    std::uint32_t count = 0;
};

// Batches queued per worker before add_rows waits: enough to keep the workers busy, few enough
// to keep memory flat.
constexpr std::size_t max_queued_batches = 4;
// A worker asleep is woken once this many batches wait for it, or the last one. Waking a thread
// costs the waker several microseconds, so the thread that decodes wakes one worker, and each
// worker woken wakes up to two more: no wake is missed, and the decoding goes on meanwhile.
constexpr std::size_t batches_to_wake = 2;
constexpr std::size_t wakes_per_worker = 2;

}  // namespace

struct StreamingResampler::Shared {
    struct Worker {
        std::vector<std::size_t> size_indices;
        // Made on the caller's thread, with all the room they need: a thread that allocates
        // takes an arena of address space of its own, which a limit on it counts whole.
        std::vector<SizeResampler> sizes;
        bool weights_made = false;
        std::vector<RgbaImage> finished;  // the sizes' pictures, once every row is in
        bool any_filtered = false;
        std::deque<Batch> queue;
        bool asleep = false;
        std::condition_variable wake;
        std::exception_ptr failure;
        std::thread thread;
    };

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    const Kernels* kernels = nullptr;
    std::uint32_t rows_added = 0;
    std::size_t size_count = 0;
    std::shared_ptr<WeightCache> weights;  // held for the sizes' weights, or null
    bool any_filtered = false;             // some size needs premultiplied rows
    bool on_caller_thread = false;         // no worker could start: add_rows does the work itself
    std::mutex mutex;                      // guards the queues, `closing` and who is asleep
    std::condition_variable room;          // add_rows waits on it for room in every queue
    bool adder_asleep = false;
    bool closing = false;        // no more batches: finish, or give up
    FloatPool band_floats;       // before the workers, whose queues hold bands
    std::deque<Worker> workers;  // never moved: each is its thread's

    // Under `mutex`: up to `limit` workers asleep with enough to do, taken off the sleepers.
    template <std::size_t limit>
    std::size_t take_sleepers(std::array<Worker*, limit>& woken) {
        const bool last = rows_added == height;
        std::size_t taken = 0;
        for (Worker& worker : workers) {
            if (taken == limit) break;
            if (!worker.asleep || worker.queue.empty()) continue;
            if (!last && worker.queue.size() < batches_to_wake) continue;
            worker.asleep = false;
            woken[taken++] = &worker;
        }
        return taken;
    }

    // Under `mutex`: no more batches; everyone who waits is to look again.
    void close() {
        closing = true;
        room.notify_all();
        for (Worker& worker : workers) worker.wake.notify_all();
    }

    // The weights of the worker's sizes, made on the worker's own thread: the caller starts
    // decoding at once, and the sizes' weights are computed side by side.
    void prepare(Worker& worker) {
        if (worker.weights_made) return;
        for (SizeResampler& size : worker.sizes) size.make_weights();
        worker.weights_made = true;
    }

    // Into the room taken for them: a worker allocates nothing.
    void finish_sizes(Worker& worker) {
        for (SizeResampler& size : worker.sizes) worker.finished.push_back(size.finish());
    }

    void process(Worker& worker, const Batch& batch) {
        for (std::uint32_t r = 0; r < batch.count; ++r) {
            const std::uint8_t* rgba = batch.rows.get() + std::size_t{r} * width * 4;
            const float* premultiplied =
                worker.any_filtered ? batch.premultiplied->row(r, batch.rows.get(), *kernels)
                                    : nullptr;
            for (SizeResampler& size : worker.sizes) {
                size.add_row(batch.first_row + r, premultiplied, rgba);
            }
        }
    }

    // Whatever fails on a worker (memory above all) is carried to finish() and thrown on the
    // caller's thread.
    void run(Worker& worker) noexcept {
        try {
            prepare(worker);
            for (;;) {
                Batch batch;
                std::unique_lock lock(mutex);
                while (worker.queue.empty() && !closing) {
                    worker.asleep = true;
                    worker.wake.wait(lock);
                }
                worker.asleep = false;
                if (worker.queue.empty()) {
                    // Every row is in: the worker's pictures are made here, side by side with
                    // the other workers', not one after another by finish().
                    const bool complete = rows_added == height;
                    lock.unlock();
                    if (complete) finish_sizes(worker);
                    return;
                }
                batch = std::move(worker.queue.front());
                worker.queue.pop_front();
                const bool room_awaited = adder_asleep;
                std::array<Worker*, wakes_per_worker> woken{};
                const std::size_t wakes = take_sleepers(woken);
                lock.unlock();
                if (room_awaited) room.notify_one();
                for (std::size_t k = 0; k < wakes; ++k) woken[k]->wake.notify_one();
                process(worker, batch);
            }
        } catch (...) {
            std::lock_guard lock(mutex);
            worker.failure = std::current_exception();
            worker.queue.clear();
            close();
        }
    }

    void stop() {
        {
            std::lock_guard lock(mutex);
            close();
        }
        for (Worker& worker : workers) {
            if (worker.thread.joinable()) worker.thread.join();
        }
    }
};

StreamingResampler::StreamingResampler(std::uint32_t width, std::uint32_t height,
                                       std::span<const IconSize> sizes, unsigned threads,
                                       ResamplerKernels kernels,
                                       std::shared_ptr<WeightCache> weights)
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
    s.weights = std::move(weights);

    // The caller decodes on its own thread, so the workers take the remaining cores.
    const std::size_t cores = std::max(2u, std::thread::hardware_concurrency());
    const std::size_t wanted = threads == no_workers ? 1 : threads != 0 ? threads : cores - 1;
    const std::size_t worker_count =
        std::clamp<std::size_t>(wanted, 1, std::max<std::size_t>(sizes.size(), 1));
    for (std::size_t k = 0; k < worker_count; ++k) s.workers.emplace_back();
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        Shared::Worker& worker = s.workers[k % worker_count];
        worker.size_indices.push_back(k);
        worker.sizes.emplace_back(width, height, sizes[k], *s.kernels, s.weights.get());
        worker.any_filtered =
            worker.any_filtered || !SizeResampler::is_identity(width, height, sizes[k]);
    }
    for (Shared::Worker& worker : s.workers) {
        s.any_filtered |= worker.any_filtered;
        worker.finished.reserve(worker.sizes.size());
    }
    // Each worker's queue, the band it works on and the one being added.
    s.band_floats.reserve(worker_count * (max_queued_batches + 1) + 1);
    if (threads == no_workers) {
        s.on_caller_thread = true;
        for (Shared::Worker& worker : s.workers) s.prepare(worker);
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
        for (Shared::Worker& worker : s.workers) {
            if (worker.failure) std::rethrow_exception(worker.failure);
        }
        s.closing = false;
        s.on_caller_thread = true;
        for (Shared::Worker& worker : s.workers) s.prepare(worker);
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
    // Premultiplied by the workers, not here: this thread decodes the next band meanwhile.
    std::shared_ptr<PremultipliedBand> premultiplied =
        s.any_filtered ? std::make_shared<PremultipliedBand>(s.width, count, s.band_floats)
                       : nullptr;
    if (s.on_caller_thread) {
        const Batch batch{std::move(rows), std::move(premultiplied), s.rows_added, count};
        for (Shared::Worker& worker : s.workers) s.process(worker, batch);
        s.rows_added += count;
        return;
    }
    std::unique_lock lock(s.mutex);
    s.adder_asleep = true;
    s.room.wait(lock, [&] {
        return s.closing || std::all_of(s.workers.begin(), s.workers.end(), [](const auto& w) {
                   return w.queue.size() < max_queued_batches;
               });
    });
    s.adder_asleep = false;
    s.rows_added += count;
    if (s.closing) return;
    for (Shared::Worker& worker : s.workers) {
        worker.queue.push_back({rows, premultiplied, s.rows_added - count, count});
    }
    std::array<Shared::Worker*, 1> woken{};
    const std::size_t wakes = s.take_sleepers(woken);
    lock.unlock();
    // The workers outlive this call: only finish() and the destructor end them.
    if (wakes != 0) woken[0]->wake.notify_one();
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
        if (worker.finished.size() != worker.sizes.size()) s.finish_sizes(worker);
        for (const SizeResampler& size : worker.sizes) size.keep_weights();
        for (std::size_t k = 0; k < worker.sizes.size(); ++k) {
            results[worker.size_indices[k]] = std::move(worker.finished[k]);
        }
    }
    return results;
}

std::vector<RgbaImage> resample_lanczos(const RgbaImage& source, std::span<const IconSize> sizes,
                                        ResamplerKernels kernels) {
    StreamingResampler resampler(source.width, source.height, sizes, 0, kernels);
    // In bands, as a decoder gives them, so that only a band at a time is premultiplied. The
    // rows stay owned by `source`, which outlives the resampler's use of them.
    constexpr std::uint32_t band_rows = 64;
    for (std::uint32_t y = 0; y < source.height; y += band_rows) {
        resampler.add_rows(
            std::shared_ptr<const std::uint8_t>(std::shared_ptr<void>(),
                                                &source.pixels[std::size_t{y} * source.width * 4]),
            std::min(band_rows, source.height - y));
    }
    return resampler.finish();
}

}  // namespace veskaro
