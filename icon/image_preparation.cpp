#include "icon/image_preparation.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "icon/file_io.h"
#include "icon/messages.h"
#include "icon/png_codec.h"
#include "icon/resampler.h"
#include "icon/sources/picture_source.h"

namespace veskaro {
namespace {

// Bytes of decoded rows handed to the resampler at a time: big enough that the workers are not
// woken for every row, small enough that a few bands in flight cost little.
constexpr std::size_t band_bytes = std::size_t{256} << 10;

// The picture is decoded a band of rows at a time, and each band is resampled on the worker
// threads while the next one is decoded: the whole picture is never in memory. Padding adds
// transparent rows above and below, or columns at both sides, as the bands are made.
std::vector<RgbaImage> resample_raster(const OpenedPicture& picture, const std::string& source_name,
                                       std::span<const IconSize> sizes, bool pad_to_square,
                                       ResamplerKernels kernels) {
    RasterSource& source = *picture.raster;
    const std::uint32_t width = source.width(), height = source.height();
    const std::uint32_t side = std::max(width, height);
    const std::uint32_t canvas_width = pad_to_square ? side : width;
    const std::uint32_t canvas_height = pad_to_square ? side : height;
    const std::uint32_t left = (canvas_width - width) / 2, top = (canvas_height - height) / 2;

    StreamingResampler resampler(canvas_width, canvas_height, sizes, 0, kernels);
    const std::size_t row_bytes = std::size_t{canvas_width} * 4;
    const std::size_t picture_row_bytes = std::size_t{width} * 4;
    const std::uint32_t band_rows =
        static_cast<std::uint32_t>(std::clamp<std::size_t>(band_bytes / row_bytes, 1, 64));
    std::unique_ptr<std::uint8_t[]> narrow_rows;  // the picture's rows before they are centred
    if (left > 0) narrow_rows.reset(new std::uint8_t[picture_row_bytes * band_rows]);

    for (std::uint32_t y = 0; y < canvas_height;) {
        const std::uint32_t count = std::min(band_rows, canvas_height - y);
        const bool padded = y < top || y + count > top + height || left > 0;
        std::shared_ptr<std::uint8_t[]> band(padded ? new std::uint8_t[row_bytes * band_rows]()
                                                    : new std::uint8_t[row_bytes * band_rows]);
        const std::uint32_t first = std::max(y, top), end = std::min(y + count, top + height);
        if (first < end) {
            std::uint8_t* at = band.get() + (first - y) * row_bytes;
            if (left == 0) {
                read_exact_rows(picture, source_name, at, end - first);
            } else {
                read_exact_rows(picture, source_name, narrow_rows.get(), end - first);
                for (std::uint32_t k = 0; k < end - first; ++k) {
                    std::memcpy(at + k * row_bytes + std::size_t{left} * 4,
                                narrow_rows.get() + k * picture_row_bytes, picture_row_bytes);
                }
            }
        }
        resampler.add_rows(std::shared_ptr<const std::uint8_t>(band, band.get()), count);
        y += count;
    }
    return resampler.finish();
}

// Each size is drawn from the document at exactly that size. Padding centres the document on
// a square of its longer side, and that square fills the size.
std::vector<RgbaImage> draw_vector(VectorSource& source, std::span<const IconSize> sizes,
                                   bool pad_to_square) {
    const double side = std::max(source.width(), source.height());
    std::vector<RgbaImage> images;
    images.reserve(sizes.size());
    for (const IconSize& size : sizes) {
        DrawingArea area{0, 0, static_cast<double>(size.width), static_cast<double>(size.height)};
        if (pad_to_square && side > 0) {
            area.width = size.width * source.width() / side;
            area.height = size.height * source.height() / side;
            area.x = (size.width - area.width) / 2;
            area.y = (size.height - area.height) / 2;
        }
        images.push_back(source.draw(size, area));
    }
    return images;
}

std::vector<Bytes> encode(std::span<const std::uint8_t> data, const std::string& source_name,
                          const std::filesystem::path& base_file, std::span<const IconSize> sizes,
                          const std::function<void()>& on_decoded, const EncodeOptions& options) {
    try {
        const OpenedPicture picture = open_picture(data, source_name, base_file);
        std::vector<RgbaImage> images;
        if (picture.raster) {
            images = resample_raster(picture, source_name, sizes, options.pad_to_square,
                                     options.kernels);
        }
        if (on_decoded) on_decoded();
        if (picture.vector) images = draw_vector(*picture.vector, sizes, options.pad_to_square);

        return encode_pngs(images);
    } catch (const std::bad_alloc&) {
        throw reading_failure(source_name, out_of_memory_cause());
    } catch (const std::length_error&) {
        throw reading_failure(source_name, out_of_memory_cause());
    }
}

}  // namespace

std::vector<Bytes> encode_icon_images(const std::filesystem::path& path,
                                      std::span<const IconSize> sizes,
                                      const std::function<void()>& on_decoded,
                                      const EncodeOptions& options) {
    const Bytes picture = read_whole_file(path);
    return encode(picture, path_to_utf8(path), path, sizes, on_decoded, options);
}

std::vector<Bytes> encode_icon_images(std::span<const std::uint8_t> picture,
                                      const std::string& source_name,
                                      std::span<const IconSize> sizes,
                                      const std::function<void()>& on_decoded,
                                      const EncodeOptions& options) {
    return encode(picture, source_name, {}, sizes, on_decoded, options);
}

}  // namespace veskaro
