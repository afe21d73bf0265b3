#include "icon/image_preparation.h"

#include <new>

#include "icon/file_io.h"
#include "icon/png_codec.h"
#include "icon/resampler.h"

namespace veskaro {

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
        const RgbaImage working_picture = decode_png(picture, source_name);
        if (on_decoded) on_decoded();

        std::vector<Bytes> icon_data_pieces;
        icon_data_pieces.reserve(sizes.size());
        for (const RgbaImage& image : resample_lanczos(working_picture, sizes)) {
            icon_data_pieces.push_back(encode_png(image));
        }
        return icon_data_pieces;
    } catch (const std::bad_alloc&) {
        throw reading_failure(source_name, "内存不足，无法处理这张图片");
    }
}

}  // namespace veskaro
