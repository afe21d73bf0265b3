#include "icon/image_preparation.h"

#include <algorithm>
#include <memory>
#include <new>
#include <system_error>

#include "icon/file_io.h"
#include "icon/png_codec.h"
#include "icon/resampler.h"

namespace veskaro {
namespace {

// Bytes of decoded rows handed to the resampler at a time.
constexpr std::size_t band_bytes = std::size_t{256} << 10;

}  // namespace

std::vector<Bytes> encode_icon_images(const std::filesystem::path& png_path,
                                      std::span<const IconSize> sizes,
                                      const std::function<void()>& on_decoded) {
    const Bytes picture = read_whole_file(png_path);
    return encode_icon_images(picture, path_to_utf8(png_path), sizes, on_decoded);
}

std::vector<Bytes> encode_icon_images(std::span<const std::uint8_t> picture,
                                      const std::string& source_name,
                                      std::span<const IconSize> sizes,
                                      const std::function<void()>& on_decoded) {
    try {
        // The picture is decoded a band of rows at a time, and each band is resampled on the
        // worker threads while the next one is decoded: the whole picture is never in memory.
        PngRowDecoder decoder(picture, source_name);
        StreamingResampler resampler(decoder.width(), decoder.height(), sizes);
        const std::size_t row_bytes = std::size_t{decoder.width()} * 4;
        const std::uint32_t band_rows =
            static_cast<std::uint32_t>(std::clamp<std::size_t>(band_bytes / row_bytes, 1, 64));
        for (;;) {
            std::shared_ptr<std::uint8_t[]> band(new std::uint8_t[row_bytes * band_rows]);
            const std::uint32_t count = decoder.read_rows(band.get(), band_rows);
            if (count == 0) break;
            resampler.add_rows(std::shared_ptr<const std::uint8_t>(band, band.get()), count);
        }
        if (on_decoded) on_decoded();

        std::vector<Bytes> icon_data_pieces;
        icon_data_pieces.reserve(sizes.size());
        for (const RgbaImage& image : resampler.finish()) {
            icon_data_pieces.push_back(encode_png(image));
        }
        return icon_data_pieces;
    } catch (const std::bad_alloc&) {
        throw reading_failure(source_name, "内存不足，无法处理这张图片");
    } catch (const std::system_error& error) {
        // Worker threads that cannot start: the system is out of memory or threads.
        throw reading_failure(
            source_name, std::string("系统资源不足，无法处理这张图片（") + error.what() + "）");
    }
}

}  // namespace veskaro
