#include "app/widgets/preview_strip.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <cmath>

#include "app/qt_picture.h"
#include "app/texts.h"

namespace {

constexpr int tile_frame = 1;
constexpr int tile_gap = 12;
constexpr int checker_square = 8;
constexpr int mark_side = 7;
const QColor frame_colour(QStringLiteral("#bdc3c7"));
const QColor mark_colour(QStringLiteral("#3498db"));
const QColor empty_text_colour(QStringLiteral("#95a5a6"));
const QColor checker_light(QStringLiteral("#ffffff"));
const QColor checker_dark(QStringLiteral("#e5e8ea"));
// An empty tile names its size inside when it is at least this wide in logical pixels.
constexpr int named_empty_tile = 40;

// Logical pixels that hold `device_pixels` of the screen at `ratio`.
int logical(int device_pixels, qreal ratio) {
    return static_cast<int>(std::ceil(device_pixels / ratio - 1e-9));
}

// The whole fraction of its size a picture of `side` pixels is shown at, in a room of `room`.
int shrink_factor(int side, int room) { return std::max(1, (side + room - 1) / room); }

// Squares of `checker_square` logical pixels, made of whole screen pixels at `ratio`: a pattern
// of logical pixels would be scaled to the screen and blend the squares' edges.
QBrush checkerboard(qreal ratio) {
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

}  // namespace

// One framed tile: a picture at one picture pixel per screen pixel (or a whole fraction of
// that), or the empty outline of its size; with the mark in its top right corner when marked.
class PreviewStrip::Tile : public QLabel {
  public:
    Tile(PreviewStrip* strip, veskaro::IconSize size, const QImage* picture, const Mark* mark)
        : QLabel(strip), strip_(strip), size_(size), marked_(mark != nullptr) {
        const qreal ratio = strip->pixel_ratio_;
        const int width = static_cast<int>(size.width), height = static_cast<int>(size.height);
        const int shrunk_by = shrink_factor(height, strip->room_);
        setAlignment(Qt::AlignCenter);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, marked_ ? mark_colour : frame_colour);
        QString tooltip;
        if (picture) {
            setFrameStyle(QFrame::Box | QFrame::Plain);
            setLineWidth(tile_frame);
            palette.setBrush(QPalette::Window, checkerboard(ratio));
            setAutoFillBackground(true);
            QPixmap pixmap = QPixmap::fromImage(
                shrunk_by == 1 ? *picture
                               : picture->scaled(width / shrunk_by, height / shrunk_by,
                                                 Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            pixmap.setDevicePixelRatio(ratio);
            setPixmap(pixmap);
            tooltip = texts::preview_tooltip(width, height, shrunk_by);
        } else {
            setContentsMargins(tile_frame, tile_frame, tile_frame, tile_frame);
            palette.setColor(QPalette::Text, empty_text_colour);
            setForegroundRole(QPalette::Text);
            tooltip = texts::empty_tile_tooltip(width, height);
        }
        setPalette(palette);
        setFixedSize(logical(width / shrunk_by, ratio) + 2 * tile_frame,
                     logical(height / shrunk_by, ratio) + 2 * tile_frame);
        if (!picture && this->width() >= named_empty_tile) {
            QFont small = font();
            small.setPointSizeF(std::max(6.0, small.pointSizeF() - 2));
            setFont(small);
            setText(QString::number(width));
        }
        if (mark) tooltip += '\n' + mark->text;
        setToolTip(tooltip);
        setAccessibleName(tooltip);
    }

    veskaro::IconSize icon_size() const { return size_; }

  protected:
    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        QPainter painter(this);
        if (pixmap().isNull()) {
            // The outline of a picture still to be made: dashed, so it does not read as a
            // transparent picture.
            QPen dashes(palette().color(QPalette::WindowText), tile_frame, Qt::DashLine);
            painter.setPen(dashes);
            painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        }
        if (marked_) {
            QPainterPath corner;
            corner.moveTo(width() - mark_side, 0);
            corner.lineTo(width(), 0);
            corner.lineTo(width(), mark_side);
            corner.closeSubpath();
            painter.fillPath(corner, mark_colour);
        }
    }

    void contextMenuEvent(QContextMenuEvent* event) override {
        if (strip_->show_menu_) strip_->show_menu_(size_, event->globalPos());
    }

  private:
    PreviewStrip* strip_;
    veskaro::IconSize size_;
    bool marked_;
};

PreviewStrip::PreviewStrip(QWidget* parent, int room)
    : QWidget(parent), room_(room), row_(new QHBoxLayout(this)) {
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(tile_gap);
    build_tiles();
}

void PreviewStrip::set_sizes(std::vector<veskaro::IconSize> sizes) {
    sizes_ = std::move(sizes);
    pictures_.clear();
    marks_.clear();
    build_tiles();
}

void PreviewStrip::show_streams(const std::vector<veskaro::Bytes>& streams) {
    std::vector<QImage> pictures;
    if (streams.size() == sizes_.size()) {
        for (const veskaro::Bytes& stream : streams) {
            pictures.push_back(decode_stream(stream));
            if (pictures.back().isNull()) {
                pictures.clear();
                break;
            }
        }
    }
    pictures_ = std::move(pictures);
    build_tiles();
}

void PreviewStrip::clear() {
    if (pictures_.empty()) return;
    pictures_.clear();
    build_tiles();
}

void PreviewStrip::set_marks(std::vector<Mark> marks) {
    marks_ = std::move(marks);
    build_tiles();
}

std::optional<veskaro::IconSize> PreviewStrip::size_at(QPoint global) const {
    // (Tiles are the strip's only children, and have none of their own.)
    if (const auto* tile = dynamic_cast<const Tile*>(childAt(mapFromGlobal(global)))) {
        return tile->icon_size();
    }
    return std::nullopt;
}

void PreviewStrip::on_tile_menu(std::function<void(veskaro::IconSize, QPoint)> show_menu) {
    show_menu_ = std::move(show_menu);
}

bool PreviewStrip::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ScreenChangeInternal && devicePixelRatioF() != pixel_ratio_) {
        build_tiles();
    }
    return handled;
}

void PreviewStrip::build_tiles() {
    while (QLayoutItem* item = row_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    pixel_ratio_ = devicePixelRatioF();
    setFixedHeight(logical(room_, pixel_ratio_) + 2 * tile_frame);
    row_->addStretch();
    for (std::size_t k = 0; k < sizes_.size(); ++k) {
        const auto mark = std::find_if(marks_.begin(), marks_.end(),
                                       [&](const Mark& m) { return m.size == sizes_[k]; });
        const Mark* marked = mark == marks_.end() ? nullptr : &*mark;
        const QImage* picture = !pictures_.empty()                    ? &pictures_[k]
                                : marked && !marked->picture.isNull() ? &marked->picture
                                                                      : nullptr;
        auto* tile = new Tile(this, sizes_[k], picture, marked);
        row_->addWidget(tile, 0, Qt::AlignBottom);
        // At once, not at the event loop's next turn, so the strip is measured with its tiles.
        tile->show();
    }
    row_->addStretch();
}
