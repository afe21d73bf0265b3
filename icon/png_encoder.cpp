#include "icon/png_encoder.h"

#include <spng.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <new>
#include <numeric>

#include "icon/messages.h"
#include "icon/run_on_threads.h"
#include "icon/spng_context.h"

namespace veskaro {
namespace {

IconError encoding_failure(int error, const SpngMemoryWatch& memory) {
    if (memory.ran_out(error)) throw std::bad_alloc();
    return IconError(png_encoding_failure_text(spng_strerror(error)));
}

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

}  // namespace

std::vector<Bytes> encode_pngs(std::span<const RgbaImage> images, unsigned threads) {
    // Icon images are small, so each row filter, and the adaptive choice among them, is tried to
    // keep the icon file small. The trials are ranked at a middle compression level, whose order
    // follows the strongest level's closely, at a fraction of its cost, and only the smallest
    // (the earliest among equals) is compressed at the strongest level. Every step runs on every
    // thread, the largest pictures first; the result does not depend on the order.
    constexpr int filter_choices[] = {SPNG_FILTER_CHOICE_ALL, SPNG_FILTER_CHOICE_NONE,
                                      SPNG_FILTER_CHOICE_SUB, SPNG_FILTER_CHOICE_UP,
                                      SPNG_FILTER_CHOICE_AVG, SPNG_FILTER_CHOICE_PAETH};
    constexpr std::size_t choices = std::size(filter_choices);
    constexpr int ranking_level = 4, final_level = 9;
    std::vector<std::size_t> order(images.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return images[a].pixels.size() > images[b].pixels.size();
    });

    std::vector<std::size_t> trial_lengths(images.size() * choices);
    run_on_threads(trial_lengths.size(), threads, [&](std::size_t k) {
        const std::size_t image = order[k / choices], choice = k % choices;
        trial_lengths[image * choices + choice] =
            encode_with(images[image], filter_choices[choice], ranking_level).size();
    });
    std::vector<Bytes> icon_data_pieces(images.size());
    run_on_threads(images.size(), threads, [&](std::size_t k) {
        const std::size_t image = order[k];
        const auto first = trial_lengths.begin() + image * choices;
        const auto best = std::min_element(first, first + choices) - first;
        icon_data_pieces[image] = encode_with(images[image], filter_choices[best], final_level);
    });
    return icon_data_pieces;
}

Bytes encode_png(const RgbaImage& image) { return encode_pngs(std::span(&image, 1))[0]; }

}  // namespace veskaro
