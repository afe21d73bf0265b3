/*
 * Turns the core's RGBA pictures into QImages, either from pixels directly or by decoding a PNG
 * stream first.
 */
#include "app/qt_picture.h"

#include <cstring>
#include <exception>

#include "icon/sources/picture_source.h"

QImage to_qimage(const veskaro::RgbaImage& picture) {
    QImage image(static_cast<int>(picture.width), static_cast<int>(picture.height),
                 QImage::Format_RGBA8888);
    const std::size_t row_bytes = std::size_t{picture.width} * 4;
    for (int y = 0; y < image.height(); ++y) {
        // Row by row, since QImage sets its own line layout.
        std::memcpy(image.scanLine(y), picture.pixels.data() + y * row_bytes, row_bytes);
    }
    return image;
}

QImage decode_stream(const veskaro::Bytes& stream) {
    try {
        return to_qimage(veskaro::decode_picture(stream, "icon"));
    } catch (const std::exception&) {
        // A decoding exception stops here; callers must check for a null image.
        return {};
    }
}
