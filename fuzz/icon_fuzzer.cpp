// libFuzzer entry: the bytes are taken as a picture file and turned into an icon in memory.
// Every input must end either in an icon whose streams read back at their sizes, or in an
// IconError; anything else (a crash, another exception, a sanitizer report) is a finding.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "icon/ico_writer.h"
#include "icon/image_preparation.h"
#include "icon/png_codec.h"

namespace {

std::uint32_t big_endian_u32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

// Pictures claiming more than this are legal but only slow the search down: a short input that
// inflates to a very wide row spends its time filtering zeros.
bool too_large_to_be_useful(std::span<const std::uint8_t> data) {
    if (data.size() < 24) return false;
    const std::uint64_t width = big_endian_u32(&data[16]);
    const std::uint64_t height = big_endian_u32(&data[20]);
    return width > 8192 || height > 8192 || width * height > (std::uint64_t{1} << 22);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> picture(data, size);
    if (too_large_to_be_useful(picture)) return -1;
    try {
        const std::vector<veskaro::Bytes> pieces =
            veskaro::encode_icon_images(picture, "fuzz", veskaro::ICON_SIZES);
        const veskaro::Bytes icon = veskaro::build_ico(veskaro::ICON_SIZES, pieces);
        if (icon.size() < 6 + 16 * pieces.size()) std::abort();
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            const veskaro::RgbaImage image = veskaro::decode_png(pieces[k], "piece");
            if (image.width != veskaro::ICON_SIZES[k].width ||
                image.height != veskaro::ICON_SIZES[k].height) {
                std::abort();
            }
        }
    } catch (const veskaro::IconError&) {
    }
    return 0;
}
