#include "icon/resampler_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace veskaro {

GroupedWeights grouped_weights_room(std::uint32_t in, std::uint32_t out) {
    GroupedWeights grouped;
    grouped.stride = (axis_weights_stride(in, out) + taps_per_group - 1) / taps_per_group;
    grouped.first.resize(out);
    grouped.groups.resize(out);
    grouped.weights.assign(std::size_t{out} * grouped.stride * taps_per_group, 0.0f);
    return grouped;
}

void fill_grouped_weights(const AxisWeights& axis, GroupedWeights& grouped) {
    std::copy(axis.first.begin(), axis.first.end(), grouped.first.begin());
    for (std::size_t i = 0; i < axis.count.size(); ++i) {
        grouped.groups[i] =
            static_cast<std::uint32_t>((axis.count[i] + taps_per_group - 1) / taps_per_group);
        std::copy_n(&axis.weights[i * axis.stride], axis.count[i],
                    &grouped.weights[i * grouped.stride * taps_per_group]);
    }
}

namespace {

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
// Two pixels at a time: their eight bytes widened to floats, each colour multiplied by its
// pixel's alpha. Every product of two bytes is exact in a float, so the values are those of the
// portable loop.
__attribute__((target("avx2"))) void premultiply_row_avx2(const std::uint8_t* row,
                                                          std::uint32_t width, float* out) {
    std::uint32_t x = 0;
    for (; x + 2 <= width; x += 2) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + 4 * x));
        const __m256 values = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes));
        const __m256 alphas = _mm256_permute_ps(values, _MM_SHUFFLE(3, 3, 3, 3));
        _mm256_storeu_ps(out + 4 * x, _mm256_blend_ps(_mm256_mul_ps(values, alphas), values, 0x88));
    }
    premultiply_row_body(row + 4 * x, width - x, out + 4 * x);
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

std::uint8_t clamp_round(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 255.0f) return 255;
    return static_cast<std::uint8_t>(std::lround(value));
}

}  // namespace

bool fastest_kernels_differ_from_portable() { return runs_avx2_kernels(); }

const Kernels& kernels_for(ResamplerKernels choice) {
#ifdef VESKARO_HAS_AVX2_KERNELS
    if (choice == ResamplerKernels::fastest && runs_avx2_kernels()) return avx2_kernels;
#else
    (void)choice;
#endif
    return portable_kernels;
}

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

}  // namespace veskaro
