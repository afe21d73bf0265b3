#include "icon/png_encoder.h"

#include <libdeflate.h>
#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>
#include <stdexcept>

#include "icon/messages.h"
#include "icon/run_on_threads.h"
#include "icon/spng_context.h"

namespace veskaro {
namespace {

IconError encoding_failure(int error, const SpngMemoryWatch& memory) {
    if (memory.ran_out(error)) throw std::bad_alloc();
    return IconError(png_encoding_failure_text(spng_strerror(error)));
}

// Trials are ranked at a middle level of zlib, whose order follows the strongest level's closely
// at a fraction of its cost.
constexpr int ranking_level = 4;

constexpr int filter_choice_order[] = {SPNG_FILTER_CHOICE_ALL, SPNG_FILTER_CHOICE_NONE,
                                       SPNG_FILTER_CHOICE_SUB, SPNG_FILTER_CHOICE_UP,
                                       SPNG_FILTER_CHOICE_AVG, SPNG_FILTER_CHOICE_PAETH};

Bytes encode_with(const RgbaImage& image, int filter_choice, int compression_level) {
    const SpngMemoryWatch memory;
    const SpngContext ctx = new_spng_context(SPNG_CTX_ENCODER);
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, compression_level);
    spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, filter_choice);

    spng_ihdr ihdr{};
    ihdr.width = image.width;
    ihdr.height = image.height;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    if (int error = spng_set_ihdr(ctx.get(), &ihdr)) {
        throw encoding_failure(error, memory);
    }
    if (int error = spng_encode_image(ctx.get(), image.pixels.data(), image.pixels.size(),
                                      SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE)) {
        throw encoding_failure(error, memory);
    }

    std::size_t length = 0;
    int error = 0;
    std::unique_ptr<void, decltype(&std::free)> buffer(
        spng_get_png_buffer(ctx.get(), &length, &error), &std::free);
    if (!buffer) throw encoding_failure(error, memory);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer.get());
    return Bytes(bytes, bytes + length);
}

std::uint32_t read_u32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | bytes[3];
}

void append_u32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void append_chunk(Bytes& out, const char (&type)[5], std::span<const std::uint8_t> data) {
    append_u32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    append_u32(out, static_cast<std::uint32_t>(crc32_z(0, out.data() + start, out.size() - start)));
}

std::size_t filtered_length(const RgbaImage& image) {
    return std::size_t{image.height} * (1 + std::size_t{image.width} * 4);
}

struct CompressorFree {
    void operator()(libdeflate_compressor* compressor) const {
        libdeflate_free_compressor(compressor);
    }
};

}  // namespace

namespace png_steps {

std::span<const int> filter_choices() { return filter_choice_order; }

std::size_t trial_length(const RgbaImage& image, int filter_choice) {
    return encode_with(image, filter_choice, ranking_level).size();
}

Bytes filtered_rows(const RgbaImage& image, int filter_choice) {
    // Stored, not compressed: the image data is the filtered rows in zlib's stored blocks.
    const Bytes stored = encode_with(image, filter_choice, 0);
    Bytes data;
    for (std::size_t at = 8; at + 12 <= stored.size();) {
        const std::size_t length = read_u32(&stored[at]);
        if (std::equal(&stored[at + 4], &stored[at + 8], "IDAT")) {
            data.insert(data.end(), &stored[at + 8], &stored[at + 8] + length);
        }
        at += 12 + length;
    }
    Bytes rows(filtered_length(image));
    uLongf length = rows.size();
    const int status = uncompress(rows.data(), &length, data.data(), data.size());
    if (status == Z_MEM_ERROR) throw std::bad_alloc();
    if (status != Z_OK || length != rows.size()) {
        throw std::logic_error("libspng's stored image data does not hold the picture's rows");
    }
    return rows;
}

Bytes libdeflate_compressed(std::span<const std::uint8_t> rows, int level) {
    const std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(
        libdeflate_alloc_compressor(level));
    if (!compressor) throw std::bad_alloc();
    Bytes out(libdeflate_zlib_compress_bound(compressor.get(), rows.size()));
    out.resize(libdeflate_zlib_compress(compressor.get(), rows.data(), rows.size(), out.data(),
                                        out.size()));
    if (out.empty()) throw std::logic_error("libdeflate's bound was too small");
    return out;
}

Bytes png_stream(const RgbaImage& image, std::span<const std::uint8_t> compressed) {
    constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes header;
    append_u32(header, image.width);
    append_u32(header, image.height);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, not interlaced
    Bytes out(std::begin(signature), std::end(signature));
    out.reserve(8 + 25 + 12 + compressed.size() + 12);
    append_chunk(out, "IHDR", header);
    append_chunk(out, "IDAT", compressed);
    append_chunk(out, "IEND", {});
    return out;
}

}  // namespace png_steps

namespace {

// The final stream. Measured on the benchmark's pictures and on real artwork with Windows' set
// (bench/final_encode): libdeflate's strongest level makes the entries of detailed pictures, whose
// ranking trial keeps a fifth of the rows' bytes or more, 3 to 11% smaller than zlib's strongest
// level in 35 to 75% of its time from 128² up; on flat colour, and on the smallest
// entries, its search takes up to ten times zlib's, and zlib's default strategy on unfiltered rows
// is smaller than any of libdeflate's levels. Those keep zlib's strongest level. The choice is a
// comparison of whole numbers, the same on every system, and libdeflate is the same version on
// every system, so the bytes are too.
Bytes final_stream(const RgbaImage& image, int filter_choice, std::size_t trial_length) {
    const std::size_t rows_length = filtered_length(image);
    if (std::size_t{image.width} * image.height < 128 * 128 || trial_length * 5 < rows_length) {
        return encode_with(image, filter_choice, 9);
    }
    const Bytes rows = png_steps::filtered_rows(image, filter_choice);
    return png_steps::png_stream(image, png_steps::libdeflate_compressed(rows, 12));
}

}  // namespace

std::vector<Bytes> encode_pngs(std::span<const RgbaImage> images, unsigned threads) {
    // Icon images are small, so each row filter, and the adaptive choice among them, is tried to
    // keep the icon file small: ranked at a middle level of zlib, and only the smallest (the
    // earliest among equals) compressed for good. Every picture's trials come before its final
    // stream in the order the threads take the steps, the largest pictures first, so that the
    // largest final streams start early rather than waiting on one thread at the end; the result
    // does not depend on the order.
    const std::span<const int> choices = png_steps::filter_choices();
    const std::size_t steps = choices.size() + 1;  // a picture's trials, then its final stream
    std::vector<std::size_t> order(images.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return images[a].pixels.size() > images[b].pixels.size();
    });

    std::vector<std::size_t> trial_lengths(images.size() * choices.size());
    std::vector<std::size_t> trials_ended(images.size());  // under `ended_mutex`
    std::mutex ended_mutex;
    std::condition_variable trial_ended;
    std::vector<Bytes> icon_data_pieces(images.size());
    run_on_threads(images.size() * steps, threads, [&](std::size_t k) {
        const std::size_t image = order[k / steps], step = k % steps;
        std::size_t& ended = trials_ended[image];
        if (step < choices.size()) {
            const struct Ended {
                std::size_t& count;
                std::mutex& mutex;
                std::condition_variable& changed;
                ~Ended() {  // a trial that fails ends too: the failure is rethrown at the end
                    {
                        const std::lock_guard lock(mutex);
                        ++count;
                    }
                    changed.notify_all();
                }
            } end_of_trial{ended, ended_mutex, trial_ended};
            trial_lengths[image * choices.size() + step] =
                png_steps::trial_length(images[image], choices[step]);
            return;
        }
        // The picture's trials were taken before this step, each by a thread that ends it
        // without waiting for anything.
        {
            std::unique_lock lock(ended_mutex);
            trial_ended.wait(lock, [&] { return ended == choices.size(); });
        }
        const auto first = trial_lengths.begin() + image * choices.size();
        const std::size_t best = std::min_element(first, first + choices.size()) - first;
        icon_data_pieces[image] = final_stream(images[image], choices[best], first[best]);
    });
    return icon_data_pieces;
}

Bytes encode_png(const RgbaImage& image) { return encode_pngs(std::span(&image, 1))[0]; }

}  // namespace veskaro
