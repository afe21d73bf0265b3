// What every raster source shares beyond the format table: the bounds a picture must keep to
// before its rows are read, and reading its rows whole.
#include "icon/sources/picture_source.h"
#include "icon/sources/formats.h"

#include "icon/limits.h"
#include "icon/memory_failure.h"
#include "icon/messages.h"

namespace veskaro {

// Decoding a whole picture opens its bytes, refuses a vector document, checks the size, then
// allocates the pixels and fills them. The size check reads only the source's width and height, so
// it consumes no rows. Failures are thrown as errors naming the source.
void check_bounds(const RasterSource& picture, std::uint64_t picture_bytes, bool padded,
                  const std::string& source_name) {
    // Widened to 64 bits because 65536 × 65536 would wrap to 0 in 32 bits.
    const std::uint64_t width = picture.width(), height = picture.height();
    if (width > limits::max_side || height > limits::max_side) {
        throw reading_failure(source_name, side_too_long_cause(width, height, padded));
    }
    if (width * height > limits::work_allowance(picture_bytes)) {
        throw reading_failure(source_name, too_much_work_cause(width, height, padded));
    }
}

void read_exact_rows(const OpenedPicture& picture, const std::string& source_name,
                     std::uint8_t* out, std::uint32_t count) {
    const std::size_t row_bytes = std::size_t{picture.raster->width()} * 4;
    while (count > 0) {
        // A source may give fewer rows than asked: of 10 wanted, 4 given moves `out` on by four
        // rows and leaves 6.
        const std::uint32_t given = picture.raster->read_rows(out, count);
        // Without this stop, a source that has run dry would keep the loop going forever.
        if (given == 0) {
            throw reading_failure(source_name, ended_early_cause(picture.format));
        }
        out += given * row_bytes;
        count -= given;
    }
}

RgbaImage decode_picture(std::span<const std::uint8_t> data, const std::string& source_name) {
    return on_memory_failure(
        [&] {
            const OpenedPicture picture = open_picture(data, source_name);
            if (!picture.raster) throw reading_failure(source_name, vector_not_raster_cause());
            // Must come before the resize, which takes its size from what the picture claims.
            check_bounds(*picture.raster, picture.picture_bytes, false, source_name);
            RgbaImage image{picture.raster->width(), picture.raster->height(), {}};
            image.pixels.resize(std::size_t{image.width} * image.height * 4);
            read_exact_rows(picture, source_name, image.pixels.data(), image.height);
            return image;
        },
        [&](const Cause& cause) { return reading_failure(source_name, cause); });
}

}  // namespace veskaro
