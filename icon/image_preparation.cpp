#include "icon/image_preparation.h"

#include <algorithm>
#include <memory>

#include "icon/file_io.h"
#include "icon/memory_failure.h"
#include "icon/messages.h"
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
                                     std::span<const IconSize> sizes, const EncodeOptions& options,
                                     const std::function<void()>& on_decoded) {
    const std::uint32_t width = picture.raster->width(), height = picture.raster->height();
    // The resampler's workers come beside this thread, which decodes.
    const unsigned workers = options.threads == 0   ? 0
                             : options.threads == 1 ? StreamingResampler::no_workers
                                                    : options.threads - 1;
    StreamingResampler resampler(width, height, sizes, workers, options.kernels);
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

// Every size of an opened picture: a raster is padded when asked, checked against the bounds
// and streamed through the resampler; a vector document is drawn.
std::vector<RgbaImage> render(OpenedPicture& opened, const std::string& name,
                              std::span<const IconSize> sizes, const EncodeOptions& options,
                              const std::function<void()>& on_decoded) {
    if (opened.vector) {
        if (on_decoded) on_decoded();
        return draw_vector(*opened.vector, sizes, options.pad_to_square);
    }
    const bool padded = options.pad_to_square && opened.raster->width() != opened.raster->height();
    if (padded) opened.raster = padded_to_square(std::move(opened.raster));
    check_bounds(*opened.raster, opened.picture_bytes, padded, name);
    return stream_raster(opened, name, sizes, options, on_decoded);
}

}  // namespace

std::vector<Bytes> encode_icon_images(PictureInput& input, const std::filesystem::path& file,
                                      std::span<const IconSize> sizes,
                                      const std::function<void()>& on_decoded,
                                      const EncodeOptions& options) {
    const std::string& name = input.name();
    return on_memory_failure(
        [&] {
            // Open (the format, told by content, and the header), render, encode.
            OpenedPicture opened = open_picture(input, file, options.svg_helper);
            return encode_pngs(render(opened, name, sizes, options, on_decoded), options.threads);
        },
        [&](const std::string& cause) { return reading_failure(name, cause); });
}

std::vector<Bytes> encode_icon_images(const PictureBytes& picture, std::span<const IconSize> sizes,
                                      const std::function<void()>& on_decoded,
                                      const EncodeOptions& options) {
    PictureInput input(picture.data, picture.name);
    return encode_icon_images(input, picture.file, sizes, on_decoded, options);
}

std::vector<Bytes> encode_icon_images(const std::filesystem::path& path,
                                      std::span<const IconSize> sizes,
                                      const std::function<void()>& on_decoded,
                                      const EncodeOptions& options) {
    PictureInput input(path);
    return encode_icon_images(input, path, sizes, on_decoded, options);
}

HandDrawnImage encode_hand_drawn(PictureInput& input, const std::filesystem::path& file,
                                 IconSize size, const EncodeOptions& options) {
    const std::string& name = input.name();
    return on_memory_failure(
        [&] {
            OpenedPicture opened = open_picture(input, file, options.svg_helper);
            HandDrawnImage result;
            if (opened.raster) {
                const std::uint32_t width = opened.raster->width(),
                                    height = opened.raster->height();
                if (width < size.width || height < size.height) {
                    throw hand_drawn_too_small(name, width, height, size);
                }
                if (width == size.width && height == size.height) {
                    RgbaImage image{width, height, Bytes(std::size_t{width} * height * 4)};
                    read_exact_rows(opened, name, image.pixels.data(), height);
                    result.png_stream = encode_pngs(std::span(&image, 1), options.threads)[0];
                    return result;
                }
                result.note = hand_drawn_resampled_note(name, width, height, size);
            }
            result.png_stream = encode_pngs(render(opened, name, std::span(&size, 1), options, {}),
                                            options.threads)[0];
            return result;
        },
        [&](const std::string& cause) { return reading_failure(name, cause); });
}

HandDrawnImage encode_hand_drawn(const PictureBytes& picture, IconSize size,
                                 const EncodeOptions& options) {
    PictureInput input(picture.data, picture.name);
    return encode_hand_drawn(input, picture.file, size, options);
}

}  // namespace veskaro
