#include "icon/image_preparation.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "icon/memory_failure.h"
#include "icon/messages.h"
#include "icon/naming.h"
#include "icon/picture_input.h"
#include "icon/png_encoder.h"
#include "icon/resampler.h"
#include "icon/sources/formats.h"
#include "icon/sources/picture_source.h"

namespace veskaro {
namespace {

// Bytes of decoded rows handed to the resampler at a time: big enough that the workers are not
// woken for every row, small enough that a few bands in flight cost little.
constexpr std::size_t band_bytes = std::size_t{256} << 10;

// Bands of decoded rows, given out again once the resampler is done with them: memory fresh
// from the system for every band costs the decoding thread a page fault every few kilobytes.
// Each band holds the pool, so the pool lasts as long as the last band.
class BandPool : public std::enable_shared_from_this<BandPool> {
  public:
    explicit BandPool(std::size_t band_bytes) : band_bytes_(band_bytes) {
        spares_.reserve(kept_bands);
    }

    std::shared_ptr<std::uint8_t> take() {
        std::unique_ptr<std::uint8_t[]> band;
        {
            const std::lock_guard lock(mutex_);
            if (!spares_.empty()) {
                band = std::move(spares_.back());
                spares_.pop_back();
            }
        }
        if (!band) band.reset(new std::uint8_t[band_bytes_]);
        // Given back from whichever thread drops the band last, often one of the resampler's
        // workers, which allocate nothing: beyond the room taken here, the band is freed.
        return std::shared_ptr<std::uint8_t>(
            band.release(), [pool = shared_from_this()](std::uint8_t* done) noexcept {
                std::unique_ptr<std::uint8_t[]> owned(done);
                const std::lock_guard lock(pool->mutex_);
                if (pool->spares_.size() < pool->spares_.capacity()) {
                    pool->spares_.push_back(std::move(owned));
                }
            });
    }

  private:
    // More than the bands in flight at once: those queued for the workers, the one they work
    // on and the one being decoded.
    static constexpr std::size_t kept_bands = 8;
    std::size_t band_bytes_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<std::uint8_t[]>> spares_;
};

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
    StreamingResampler resampler(width, height, sizes, workers, options.kernels, options.weights);
    const std::size_t row_bytes = std::size_t{width} * 4;
    const std::uint32_t band_rows =
        static_cast<std::uint32_t>(std::clamp<std::size_t>(band_bytes / row_bytes, 1, 64));
    const auto bands = std::make_shared<BandPool>(row_bytes * band_rows);
    for (std::uint32_t y = 0; y < height;) {
        const std::uint32_t count = std::min(band_rows, height - y);
        std::shared_ptr<std::uint8_t> band = bands->take();
        read_exact_rows(picture, name, band.get(), count);
        resampler.add_rows(std::move(band), count);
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

// An opened raster padded when asked, and checked against the bounds, before its first row.
void pad_and_check(OpenedPicture& opened, const std::string& name, bool pad_to_square) {
    const bool padded = pad_to_square && opened.raster->width() != opened.raster->height();
    if (padded) opened.raster = padded_to_square(std::move(opened.raster));
    check_bounds(*opened.raster, opened.picture_bytes, padded, name);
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
    pad_and_check(opened, name, options.pad_to_square);
    return stream_raster(opened, name, sizes, options, on_decoded);
}

// The opened picture's size: a raster's pixels, a vector document's size rounded.
void picture_size(const OpenedPicture& opened, std::uint32_t& width, std::uint32_t& height) {
    if (opened.vector) {
        // A document's size is finite and positive, and far below this bound in any drawing.
        const auto rounded = [](double side) {
            return static_cast<std::uint32_t>(std::lround(std::clamp(side, 0.0, 1e9)));
        };
        width = rounded(opened.vector->width());
        height = rounded(opened.vector->height());
    } else {
        width = opened.raster->width();
        height = opened.raster->height();
    }
}

// What the opened picture gives `sizes`: its size, whether it is stretched, which sizes are
// enlarged from it. Told from the header, before render pads a raster.
void describe(const OpenedPicture& opened, std::span<const IconSize> sizes, bool pad_to_square,
              IconImages& images) {
    picture_size(opened, images.picture_width, images.picture_height);
    images.stretched =
        !pad_to_square && !sizes.empty() && images.picture_width != images.picture_height;
    if (opened.vector) return;
    const std::uint32_t side = std::max(images.picture_width, images.picture_height);
    const std::uint32_t width = pad_to_square ? side : images.picture_width;
    const std::uint32_t height = pad_to_square ? side : images.picture_height;
    for (const IconSize& size : sizes) {
        if (size.width > width || size.height > height) images.enlarged.push_back(size);
    }
}

}  // namespace

IconImages make_icon_images(PictureInput& input, const std::filesystem::path& file,
                            std::span<const IconSize> sizes,
                            const std::function<void()>& on_decoded, const EncodeOptions& options) {
    const std::string& name = input.name();
    return on_memory_failure(
        [&] {
            // Open (the format, told by content, and the header), render, encode.
            OpenedPicture opened = open_picture(input, file, options.svg_helper);
            IconImages images;
            describe(opened, sizes, options.pad_to_square, images);
            const std::vector<RgbaImage> rendered =
                render(opened, name, sizes, options, on_decoded);
            for (std::size_t k = 0; k < rendered.size(); ++k) {
                if (!has_visible_pixel(rendered[k])) images.invisible.push_back(sizes[k]);
            }
            images.png_streams = encode_pngs(rendered, options.threads);
            return images;
        },
        [&](const Cause& cause) { return reading_failure(name, cause); });
}

IconImages make_icon_images(const PictureBytes& picture, std::span<const IconSize> sizes,
                            const std::function<void()>& on_decoded, const EncodeOptions& options) {
    PictureInput input(picture.data, picture.name);
    return make_icon_images(input, picture.file, sizes, on_decoded, options);
}

std::vector<Bytes> encode_icon_images(PictureInput& input, const std::filesystem::path& file,
                                      std::span<const IconSize> sizes,
                                      const std::function<void()>& on_decoded,
                                      const EncodeOptions& options) {
    return make_icon_images(input, file, sizes, on_decoded, options).png_streams;
}

std::vector<Bytes> encode_icon_images(const PictureBytes& picture, std::span<const IconSize> sizes,
                                      const std::function<void()>& on_decoded,
                                      const EncodeOptions& options) {
    return make_icon_images(picture, sizes, on_decoded, options).png_streams;
}

std::vector<Bytes> encode_icon_images(const std::filesystem::path& path,
                                      std::span<const IconSize> sizes,
                                      const std::function<void()>& on_decoded,
                                      const EncodeOptions& options) {
    PictureInput input(path);
    return encode_icon_images(input, path, sizes, on_decoded, options);
}

PictureFacts read_picture_facts(PictureInput& input, const std::filesystem::path& file,
                                const EncodeOptions& options) {
    const std::string& name = input.name();
    return on_memory_failure(
        [&] {
            OpenedPicture opened = open_picture(input, file, options.svg_helper);
            PictureFacts facts{.format = std::string(opened.format)};
            picture_size(opened, facts.width, facts.height);
            if (opened.raster) pad_and_check(opened, name, options.pad_to_square);
            return facts;
        },
        [&](const Cause& cause) { return reading_failure(name, cause); });
}

PictureFacts read_picture_facts(const PictureBytes& picture, const EncodeOptions& options) {
    PictureInput input(picture.data, picture.name);
    return read_picture_facts(input, picture.file, options);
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
                    result.invisible = !has_visible_pixel(image);
                    result.png_stream = encode_pngs(std::span(&image, 1), options.threads)[0];
                    return result;
                }
                result.note = hand_drawn_resampled_note(name, width, height, size);
            }
            const std::vector<RgbaImage> rendered =
                render(opened, name, std::span(&size, 1), options, {});
            result.invisible = !has_visible_pixel(rendered[0]);
            result.png_stream = encode_pngs(rendered, options.threads)[0];
            return result;
        },
        [&](const Cause& cause) { return reading_failure(name, cause); });
}

HandDrawnImage encode_hand_drawn(const PictureBytes& picture, IconSize size,
                                 const EncodeOptions& options) {
    PictureInput input(picture.data, picture.name);
    return encode_hand_drawn(input, picture.file, size, options);
}

}  // namespace veskaro
