#include "icon/resampler.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace veskaro {
namespace {

constexpr double lanczos_lobes = 3.0;

// sin(πx) for x ≥ 0 from plain arithmetic, so that the weights do not depend on the system's
// maths library: the icon's bytes are the same on every system. The argument is reduced exactly
// to r in [0, 1/2], and sin(πr) summed as its Taylor series, whose terms beyond the last one
// kept are below 2·10⁻¹⁸ there.
double sin_pi(double x) {
    const double whole = std::floor(x);
    double r = x - whole;  // exact
    const double sign = std::fmod(whole, 2.0) == 0.0 ? 1.0 : -1.0;
    if (r > 0.5) r = 1.0 - r;  // exact, and sin(π(1 − r)) = sin(πr)
    const double t = std::numbers::pi * r;
    const double t2 = t * t;
    double series = 1.0;
    for (int n = 21; n >= 3; n -= 2) series = 1.0 - t2 / (n * (n - 1)) * series;
    return sign * t * series;
}

// Weights of one axis, computed once per size: output pixel i reads `count[i]` input pixels
// from `first[i]` on, with weights at weights[i * stride ...].
struct AxisWeights {
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> count;
    std::vector<float> weights;
    std::size_t stride = 0;
};

AxisWeights compute_axis_weights(std::uint32_t in, std::uint32_t out) {
    const double scale = static_cast<double>(in) / out;
    const double filter_scale = std::max(scale, 1.0);
    const double support = lanczos_lobes * filter_scale;

    AxisWeights axis;
    axis.stride = static_cast<std::size_t>(std::ceil(2 * support)) + 2;
    axis.first.resize(out);
    axis.count.resize(out);
    axis.weights.assign(axis.stride * out, 0.0f);

    std::vector<double> taps(axis.stride);
    for (std::uint32_t i = 0; i < out; ++i) {
        const double centre = (i + 0.5) * scale;
        // Pixel j's centre is j + 0.5; it is inside the support when |j + 0.5 - centre| < support,
        // that is for floor(centre - support - 0.5) < j < ceil(centre + support - 0.5).
        const auto lo = static_cast<std::int64_t>(std::floor(centre - support - 0.5)) + 1;
        const auto hi = static_cast<std::int64_t>(std::ceil(centre + support - 0.5));
        const std::int64_t begin = std::max<std::int64_t>(lo, 0);
        const std::int64_t end = std::min<std::int64_t>(hi, in);

        // The whole window is kept, zero weights included: a window that started at its first
        // non-zero weight would not start later for every later output pixel (when a centre
        // falls exactly on a source pixel's centre, the neighbours' weights are all zero), and
        // the vertical pass relies on windows whose starts and ends never go backwards.
        double sum = 0;
        for (std::int64_t j = begin; j < end; ++j) {
            const double w = lanczos3((j + 0.5 - centre) / filter_scale);
            taps[static_cast<std::size_t>(j - begin)] = w;
            sum += w;
        }
        const auto n = static_cast<std::size_t>(end - begin);
        axis.first[i] = static_cast<std::uint32_t>(begin);
        axis.count[i] = static_cast<std::uint32_t>(n);
        for (std::size_t k = 0; k < n; ++k) {
            axis.weights[i * axis.stride + k] = static_cast<float>(taps[k] / sum);
        }
    }
    return axis;
}

// The horizontal weights laid out for the inner loop: taps in groups of eight, zero-filled, so
// that one 8-wide load holds a group. The inner loop spreads each pair of taps over the four
// channels of its two pixels, so one 8-wide multiply-add takes two source pixels, and sums the
// four pairs of a group apart, so four multiply-adds are in flight at once. One float per tap,
// not one per channel: a wide picture's weights are read again for every row, and at a quarter
// of the size they stay in the cache.
constexpr std::size_t pairs_per_group = 4;
constexpr std::size_t taps_per_group = 2 * pairs_per_group;
// Zero pixels kept past the end of a premultiplied row, which the zero weights that fill up the
// last group of taps read.
constexpr std::size_t row_padding_pixels = taps_per_group;

struct GroupedWeights {
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> groups;
    std::vector<float> weights;
    std::size_t stride = 0;  // groups per output pixel
};

GroupedWeights group_taps(const AxisWeights& axis) {
    GroupedWeights grouped;
    grouped.first = axis.first;
    grouped.stride = (axis.stride + taps_per_group - 1) / taps_per_group;
    grouped.groups.resize(axis.count.size());
    grouped.weights.assign(axis.count.size() * grouped.stride * taps_per_group, 0.0f);
    for (std::size_t i = 0; i < axis.count.size(); ++i) {
        grouped.groups[i] =
            static_cast<std::uint32_t>((axis.count[i] + taps_per_group - 1) / taps_per_group);
        std::copy_n(&axis.weights[i * axis.stride], axis.count[i],
                    &grouped.weights[i * grouped.stride * taps_per_group]);
    }
    return grouped;
}

// The inner loops are written once, as bodies inlined into one function per instruction set:
// on x86-64 with GCC or clang, the baseline and AVX2, the better chosen once when first needed.
// The sums are the same in every variant: the library is built without contracting a multiply
// and an add into one rounding (-ffp-contract=off), so each variant, and each machine, gives the
// same bytes.
#if defined(__GNUC__)
#define VESKARO_KERNEL_BODY inline __attribute__((always_inline))
#else
#define VESKARO_KERNEL_BODY inline
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#define VESKARO_HAS_AVX2_KERNELS 1
#endif
// GCC from 12 on and clang both have the vector shuffle the horizontal pass needs.
#if defined(__has_builtin)
#if __has_builtin(__builtin_shufflevector)
#define VESKARO_HAS_VECTOR_SHUFFLE 1
#endif
#endif

// One source row with colours multiplied by alpha: R·A, G·A, B·A, A.
VESKARO_KERNEL_BODY void premultiply_row_body(const std::uint8_t* row, std::uint32_t width,
                                              float* out) {
    for (std::uint32_t x = 0; x < width; ++x) {
        const float alpha = row[4 * x + 3];
        out[4 * x + 0] = row[4 * x + 0] * alpha;
        out[4 * x + 1] = row[4 * x + 1] * alpha;
        out[4 * x + 2] = row[4 * x + 2] * alpha;
        out[4 * x + 3] = alpha;
    }
}

// Filters a premultiplied row across; `in` ends in row_padding_pixels zero pixels.
VESKARO_KERNEL_BODY void filter_across_body(const float* in, const GroupedWeights& axis,
                                            float* out) {
    const std::size_t out_width = axis.first.size();
    for (std::size_t i = 0; i < out_width; ++i) {
        const float* w = &axis.weights[i * axis.stride * taps_per_group];
        const float* p = in + 4 * static_cast<std::size_t>(axis.first[i]);
#ifdef VESKARO_HAS_VECTOR_SHUFFLE
        typedef float v8 __attribute__((vector_size(32)));
        v8 acc[pairs_per_group] = {};
        for (std::uint32_t g = 0; g < axis.groups[i]; ++g, w += taps_per_group, p += 32) {
            v8 taps;
            std::memcpy(&taps, w, sizeof taps);
            // Taps 2k and 2k + 1, each over the four channels of its pixel.
            const v8 pair_weights[pairs_per_group] = {
                __builtin_shufflevector(taps, taps, 0, 0, 0, 0, 1, 1, 1, 1),
                __builtin_shufflevector(taps, taps, 2, 2, 2, 2, 3, 3, 3, 3),
                __builtin_shufflevector(taps, taps, 4, 4, 4, 4, 5, 5, 5, 5),
                __builtin_shufflevector(taps, taps, 6, 6, 6, 6, 7, 7, 7, 7)};
            for (std::size_t k = 0; k < pairs_per_group; ++k) {
                v8 pixels;
                std::memcpy(&pixels, p + 8 * k, sizeof pixels);
                acc[k] += pair_weights[k] * pixels;
            }
        }
        const v8 sum = (acc[0] + acc[1]) + (acc[2] + acc[3]);
        for (int c = 0; c < 4; ++c) out[4 * i + c] = sum[c] + sum[c + 4];
#else
        // The same sums in the same order as the vector code above, lane by lane.
        float acc[8 * pairs_per_group] = {};
        for (std::uint32_t g = 0; g < axis.groups[i]; ++g, w += taps_per_group, p += 32) {
            for (int c = 0; c < 32; ++c) acc[c] += w[c / 4] * p[c];
        }
        for (int c = 0; c < 4; ++c) {
            out[4 * i + c] = ((acc[c] + acc[c + 8]) + (acc[c + 16] + acc[c + 24])) +
                             ((acc[c + 4] + acc[c + 12]) + (acc[c + 20] + acc[c + 28]));
        }
#endif
    }
}

// sums += weight × row, over one output row of floats.
VESKARO_KERNEL_BODY void add_scaled_body(float* sums, const float* row, float weight,
                                         std::size_t count) {
    for (std::size_t v = 0; v < count; ++v) sums[v] += weight * row[v];
}

struct Kernels {
    void (*premultiply_row)(const std::uint8_t* row, std::uint32_t width, float* out);
    void (*filter_across)(const float* in, const GroupedWeights& axis, float* out);
    void (*add_scaled)(float* sums, const float* row, float weight, std::size_t count);
};

void premultiply_row_portable(const std::uint8_t* row, std::uint32_t width, float* out) {
    premultiply_row_body(row, width, out);
}
void filter_across_portable(const float* in, const GroupedWeights& axis, float* out) {
    filter_across_body(in, axis, out);
}
void add_scaled_portable(float* sums, const float* row, float weight, std::size_t count) {
    add_scaled_body(sums, row, weight, count);
}
constexpr Kernels portable_kernels{premultiply_row_portable, filter_across_portable,
                                   add_scaled_portable};

#ifdef VESKARO_HAS_AVX2_KERNELS
__attribute__((target("avx2"))) void premultiply_row_avx2(const std::uint8_t* row,
                                                          std::uint32_t width, float* out) {
    premultiply_row_body(row, width, out);
}
__attribute__((target("avx2"))) void filter_across_avx2(const float* in, const GroupedWeights& axis,
                                                        float* out) {
    filter_across_body(in, axis, out);
}
__attribute__((target("avx2"))) void add_scaled_avx2(float* sums, const float* row, float weight,
                                                     std::size_t count) {
    add_scaled_body(sums, row, weight, count);
}
constexpr Kernels avx2_kernels{premultiply_row_avx2, filter_across_avx2, add_scaled_avx2};
#endif

bool runs_avx2_kernels() {
#ifdef VESKARO_HAS_AVX2_KERNELS
    static const bool has_avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has_avx2;
#else
    return false;
#endif
}

const Kernels& kernels_for(ResamplerKernels choice) {
#ifdef VESKARO_HAS_AVX2_KERNELS
    if (choice == ResamplerKernels::fastest && runs_avx2_kernels()) return avx2_kernels;
#else
    (void)choice;
#endif
    return portable_kernels;
}

std::uint8_t clamp_round(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 255.0f) return 255;
    return static_cast<std::uint8_t>(std::lround(value));
}

// Back from premultiplied sums to straight 8-bit RGBA.
void unpremultiply_row(const float* in, std::size_t width, std::uint8_t* out) {
    for (std::size_t x = 0; x < width; ++x) {
        const float alpha = in[4 * x + 3];
        const std::uint8_t alpha8 = clamp_round(alpha);
        out[4 * x + 3] = alpha8;
        for (int c = 0; c < 3; ++c) {
            out[4 * x + c] = alpha8 == 0 ? 0 : clamp_round(in[4 * x + c] / alpha);
        }
    }
}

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

bool fastest_kernels_differ_from_portable() { return runs_avx2_kernels(); }

double lanczos3(double x) {
    x = std::abs(x);
    if (x >= lanczos_lobes) return 0.0;
    if (x == 0.0) return 1.0;
    // Whole numbers are exact zeros of the kernel; sin() would leave a trace of rounding.
    if (x == std::floor(x)) return 0.0;
    const double pi_x = std::numbers::pi * x;
    return lanczos_lobes * sin_pi(x) * sin_pi(x / lanczos_lobes) / (pi_x * pi_x);
}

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
