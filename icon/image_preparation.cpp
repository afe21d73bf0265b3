#include "icon/image_preparation.h"

#include <algorithm>
#include <memory>

#include "icon/file_io.h"
#include "icon/memory_failure.h"
#include "icon/png_encoder.h"
#include "icon/resampler.h"
#include "icon/sources/picture_source.h"

namespace veskaro {
namespace {

// Bytes of decoded rows handed to the resampler at a time: big enough that the workers are not
// woken for every row, small enough that a few bands in flight cost little.
constexpr std::size_t band_bytes = std::size_t{256} << 10;

// The picture is decoded a band of rows at a time, and each band is resampled on the worker
// threads while the next one is decoded: the whole picture is never in memory.
std::vector<RgbaImage> stream_raster(const OpenedPicture& picture, const std::string& name,
                                     std::span<const IconSize> sizes, ResamplerKernels kernels,
                                     const std::function<void()>& on_decoded) {
    const std::uint32_t width = picture.raster->width(), height = picture.raster->height();
    StreamingResampler resampler(width, height, sizes, 0, kernels);
    const std::size_t row_bytes = std::size_t{width} * 4;
    const std::uint32_t band_rows =
        static_cast<std::uint32_t>(std::clamp<std::size_t>(band_bytes / row_bytes, 1, 64));
    for (std::uint32_t y = 0; y < height;) {
        const std::uint32_t count = std::min(band_rows, height - y);
        std::shared_ptr<std::uint8_t[]> band(new std::uint8_t[row_bytes * count]);
        read_exact_rows(picture, name, band.get(), count);
        resampler.add_rows(std::shared_ptr<const std::uint8_t>(band, band.get()), count);
        if (y == 0 && on_decoded) on_decoded();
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

}  // namespace

std::vector<Bytes> encode_icon_images(const PictureBytes& picture, std::span<const IconSize> sizes,
                                      const std::function<void()>& on_decoded,
                                      const EncodeOptions& options) {
    return on_memory_failure(
        [&] {
            // Open: the format, told by content, and the header.
            OpenedPicture opened =
                open_picture(picture.data, picture.name, picture.file, options.svg_helper);
            if (opened.raster) {
                const bool padded =
                    options.pad_to_square && opened.raster->width() != opened.raster->height();
                if (padded) opened.raster = padded_to_square(std::move(opened.raster));
                check_bounds(*opened.raster, picture.data.size(), padded, picture.name);
            }

            // Render: a raster streams through the resampler, a vector document is drawn.
            std::vector<RgbaImage> images;
            if (opened.raster) {
                images = stream_raster(opened, picture.name, sizes, options.kernels, on_decoded);
            } else {
                if (on_decoded) on_decoded();
                images = draw_vector(*opened.vector, sizes, options.pad_to_square);
            }

            // Encode.
            return encode_pngs(images);
        },
        [&](const std::string& cause) { return reading_failure(picture.name, cause); });
}

std::vector<Bytes> encode_icon_images(const std::filesystem::path& path,
                                      std::span<const IconSize> sizes,
                                      const std::function<void()>& on_decoded,
                                      const EncodeOptions& options) {
    const Bytes data = read_whole_file(path);
    return encode_icon_images({data, path_to_utf8(path), path}, sizes, on_decoded, options);
}

}  // namespace veskaro
