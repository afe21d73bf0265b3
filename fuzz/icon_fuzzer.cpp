// libFuzzer entry: the bytes are taken as a picture file and turned into an icon in memory (an
// SVG document drawn by veskaro-svg-helper, as built beside the fuzzer); an icon's entries at the
// icon's sizes are read as well.
// Every input must end either in an icon whose streams read back at their sizes, or in an
// IconError; anything else (a crash, another exception, a sanitizer report) is a finding.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "icon/ico_writer.h"
#include "icon/image_preparation.h"
#include "icon/sources/formats.h"
#include "icon/sources/picture_source.h"

namespace {

// Pictures claiming more than this are legal but only slow the search down: a short input that
// inflates to a very wide row spends its time filtering zeros. The header step of every format
// tells the size before any pixel is decoded. An SVG document is drawn at the icon's sizes only,
// by the helper process, which opening would start once more for nothing.
bool too_large_to_be_useful(std::span<const std::uint8_t> data) {
    if (veskaro::format_of(data) == "SVG") return false;
    try {
        const veskaro::OpenedPicture picture = veskaro::open_picture(data, "fuzz");
        if (!picture.raster) return false;
        const std::uint64_t width = picture.raster->width(), height = picture.raster->height();
        return width > 8192 || height > 8192 || width * height > (std::uint64_t{1} << 22);
    } catch (const veskaro::IconError&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> picture(data, size);
    if (too_large_to_be_useful(picture)) return -1;
    try {
        veskaro::EncodeOptions options;
#ifdef VESKARO_SVG_HELPER_PROGRAM
        options.svg_helper.program = VESKARO_SVG_HELPER_PROGRAM;
#endif
        const std::vector<veskaro::Bytes> icon_data_pieces =
            veskaro::encode_icon_images({picture, "fuzz"}, veskaro::ICON_SIZES, {}, options);
        const veskaro::Bytes icon = veskaro::build_ico(veskaro::ICON_SIZES, icon_data_pieces);
        if (icon.size() < 6 + 16 * icon_data_pieces.size()) std::abort();
        for (std::size_t k = 0; k < icon_data_pieces.size(); ++k) {
            const veskaro::RgbaImage image =
                veskaro::decode_picture(icon_data_pieces[k], "png stream");
            if (image.width != veskaro::ICON_SIZES[k].width ||
                image.height != veskaro::ICON_SIZES[k].height) {
                std::abort();
            }
        }
    } catch (const veskaro::IconError&) {
    }
    // An icon's entries at the icon's sizes, which a job keeps, are read on a path of their own.
    if (veskaro::format_of(picture) == "ICO") {
        try {
            const std::vector<veskaro::RgbaImage> entries =
                veskaro::icon_entries_at(picture, "fuzz", veskaro::ICON_SIZES);
            for (std::size_t k = 0; k < entries.size(); ++k) {
                if (entries[k].width != 0 &&
                    entries[k].pixels.size() != std::size_t{veskaro::ICON_SIZES[k].width} *
                                                    veskaro::ICON_SIZES[k].height * 4) {
                    std::abort();
                }
            }
        } catch (const veskaro::IconError&) {
        }
    }
    return 0;
}
