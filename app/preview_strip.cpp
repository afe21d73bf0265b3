/*
 * Decodes an icon's PNG streams into images and shows them as framed labels in one row. The
 * decoded images are kept, and a single rebuild routine makes the labels from them: new streams,
 * clearing and a change of screen scale all end there. Sizes start as screen pixels and become
 * Qt's logical pixels through the current device pixel ratio.
 */
#include "app/preview_strip.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "app/texts.h"
#include "icon/sources/picture_source.h"

namespace {

constexpr int tile_frame = 1;
constexpr int tile_gap = 12;
constexpr int checker_square = 8;
const QColor frame_colour(QStringLiteral("#bdc3c7"));
const QColor checker_light(QStringLiteral("#ffffff"));
const QColor checker_dark(QStringLiteral("#e5e8ea"));

// Logical pixels that hold `device_pixels` of the screen at `ratio`.
int logical(int device_pixels, qreal ratio) {
    // Rounds up so the picture is not cut: 128 pixels at ratio 1.5 need 85.33, so 86. The tiny
    // subtraction keeps an exact result such as 48 / 1.5 = 32 from becoming 33 through
    // floating-point error.
    return static_cast<int>(std::ceil(device_pixels / ratio - 1e-9));
}

QImage to_image(const veskaro::RgbaImage& picture) {
    QImage image(static_cast<int>(picture.width), static_cast<int>(picture.height),
                 QImage::Format_RGBA8888);
    const std::size_t row_bytes = std::size_t{picture.width} * 4;
    for (int y = 0; y < image.height(); ++y) {
        // Copied row by row because QImage decides its own line layout, while the source rows
        // follow each other without gaps.
        std::memcpy(image.scanLine(y), picture.pixels.data() + y * row_bytes, row_bytes);
    }
    return image;
}

// Squares of `checker_square` logical pixels, made of whole screen pixels at `ratio`: a pattern
// of logical pixels would be scaled to the screen and blend the squares' edges.
QBrush checkerboard(qreal ratio) {
    // At ratio 1.25 a square is 10 screen pixels; it never falls below 1.
    const int square = std::max(1, static_cast<int>(std::lround(checker_square * ratio)));
    QPixmap squares(2 * square, 2 * square);
    squares.fill(checker_light);
    {
        QPainter painter(&squares);
        painter.fillRect(0, 0, square, square, checker_dark);
        painter.fillRect(square, square, square, square, checker_dark);
    }
    squares.setDevicePixelRatio(ratio);
    return QBrush(squares);
}

// One framed tile showing `picture` at one picture pixel per screen pixel.
QLabel* make_tile(const QImage& picture, qreal ratio, QWidget* parent) {
    auto* tile = new QLabel(parent);
    tile->setFrameStyle(QFrame::Box | QFrame::Plain);
    tile->setLineWidth(tile_frame);
    tile->setAlignment(Qt::AlignCenter);
    QPalette palette = tile->palette();
    palette.setColor(QPalette::WindowText, frame_colour);
    palette.setBrush(QPalette::Window, checkerboard(ratio));
    tile->setPalette(palette);
    tile->setAutoFillBackground(true);

    QPixmap pixmap = QPixmap::fromImage(picture);
    // Without the ratio Qt would take the pixels as logical ones and enlarge the picture on a
    // scaled screen.
    pixmap.setDevicePixelRatio(ratio);
    tile->setPixmap(pixmap);
    tile->setFixedSize(logical(picture.width(), ratio) + 2 * tile_frame,
                       logical(picture.height(), ratio) + 2 * tile_frame);
    const QString size_text = texts::preview_tooltip(picture.width(), picture.height());
    tile->setToolTip(size_text);
    tile->setAccessibleName(size_text);
    return tile;
}

}  // namespace

PreviewStrip::PreviewStrip(QWidget* parent, int tallest)
    : QWidget(parent), tallest_(tallest), row_(new QHBoxLayout(this)) {
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(tile_gap);
    build_tiles();
}

void PreviewStrip::show_streams(const std::vector<veskaro::Bytes>& streams) {
    std::vector<QImage> pictures;
    try {
        for (const veskaro::Bytes& stream : streams) {
            // Decoded into a local list first, so one failing stream empties the whole row instead
            // of leaving part of an icon.
            pictures.push_back(to_image(veskaro::decode_picture(stream, "icon")));
        }
    } catch (const std::exception&) {
        pictures.clear();
    }
    pictures_ = std::move(pictures);
    build_tiles();
}

void PreviewStrip::clear() {
    if (pictures_.empty()) return;
    pictures_.clear();
    build_tiles();
}

bool PreviewStrip::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // The base class handles the event first; a move between screens of equal scale rebuilds
    // nothing.
    if (event->type() == QEvent::ScreenChangeInternal && devicePixelRatioF() != pixel_ratio_) {
        build_tiles();
    }
    return handled;
}

void PreviewStrip::build_tiles() {
    // A layout item does not own its widget, so both are deleted; for a stretch the widget is
    // null.
    while (QLayoutItem* item = row_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    pixel_ratio_ = devicePixelRatioF();
    // Depends on the ratio, so it is set again with the tiles, even when there are none.
    setFixedHeight(logical(tallest_, pixel_ratio_) + 2 * tile_frame);
    row_->addStretch();
    for (const QImage& picture : pictures_) {
        row_->addWidget(make_tile(picture, pixel_ratio_, this), 0, Qt::AlignBottom);
    }
    row_->addStretch();
}
