/*
 * Recognises and decodes PNG bytes through the shared picture loaders, and encodes RGBA pictures
 * through libspng. Encoding builds one complete stream per row filter choice and returns the
 * shortest. Each trial has its own libspng context, so no state passes from one to the next.
 */
#include "icon/png_codec.h"

#include <spng.h>

#include <cstdlib>
#include <memory>
#include <new>

#include "icon/sources/loaders.h"
#include "icon/sources/picture_source.h"

namespace veskaro {
namespace {

struct ContextDeleter {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

IconError encoding_failure(int error) {
    return IconError(std::string("PNG编码失败（") + spng_strerror(error) + "）");
}

}  // namespace

bool has_png_signature(std::span<const std::uint8_t> data) { return looks_like_png(data); }

RgbaImage decode_png(std::span<const std::uint8_t> data, const std::string& source_name) {
    // Checked before the signature, so that an empty file gets its own message instead of the one
    // about a missing signature.
    if (data.empty()) throw reading_failure(source_name, "文件是空的");
    if (!looks_like_png(data)) {
        throw reading_failure(source_name, "这不是PNG图片（文件开头没有PNG签名）");
    }
    return decode_picture(data, source_name);
}

namespace {

Bytes encode_with(const RgbaImage& image, int filter_choice) {
    Context ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) throw std::bad_alloc();
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 9);
    spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, filter_choice);

    spng_ihdr ihdr{};
    ihdr.width = image.width;
    ihdr.height = image.height;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    if (int error = spng_set_ihdr(ctx.get(), &ihdr)) {
        throw encoding_failure(error);
    }
    // SPNG_FMT_PNG takes the pixels in the layout set in ihdr, 4 bytes each, so a 16 by 16 picture
    // must hold exactly 1024 bytes. Finalizing writes the closing IEND chunk.
    if (int error = spng_encode_image(ctx.get(), image.pixels.data(), image.pixels.size(),
                                      SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE)) {
        throw encoding_failure(error);
    }

    std::size_t length = 0;
    int error = 0;
    // libspng hands the buffer over to the caller, so it is freed here, even when the copy into
    // Bytes throws.
    std::unique_ptr<void, decltype(&std::free)> buffer(
        spng_get_png_buffer(ctx.get(), &length, &error), &std::free);
    if (!buffer) throw encoding_failure(error);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer.get());
    return Bytes(bytes, bytes + length);
}

}  // namespace

Bytes encode_png(const RgbaImage& image) {
    // Icon images are small, so trying each row filter, and the adaptive choice among them, at
    // the strongest compression costs little and keeps the icon file small.
    constexpr int filter_choices[] = {SPNG_FILTER_CHOICE_ALL, SPNG_FILTER_CHOICE_NONE,
                                      SPNG_FILTER_CHOICE_SUB, SPNG_FILTER_CHOICE_UP,
                                      SPNG_FILTER_CHOICE_AVG, SPNG_FILTER_CHOICE_PAETH};
    Bytes smallest;
    for (int choice : filter_choices) {
        Bytes stream = encode_with(image, choice);
        // Empty means no trial has been kept yet. Among equal lengths the earliest stays: 300,
        // 280, 280 keeps the second.
        if (smallest.empty() || stream.size() < smallest.size()) smallest = std::move(stream);
    }
    return smallest;
}

}  // namespace veskaro
