// Pictures of the core as Qt images, for the widgets that show them.
#pragma once

#include <QImage>

#include "icon/icon_types.h"

// `picture`'s pixels as an image of its size.
QImage to_qimage(const veskaro::RgbaImage& picture);

// The picture a PNG stream made by the core holds; a null image when it does not decode.
QImage decode_stream(const veskaro::Bytes& stream);
