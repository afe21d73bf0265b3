/*
 * Shows one picture as two labels placed by hand: a framed square box and a one-line caption under
 * it. show_reading starts each new picture and resets what the last one left; show_facts,
 * show_picture and show_unreadable then fill in the labels as results arrive, and clear hides the
 * whole widget. The labels keep the geometry the constructor gives them, so the size hints are
 * read from them and a narrow window only changes whether they are visible.
 */
#include "app/widgets/source_picture.h"

#include <QLabel>
#include <QPixmap>
#include <QResizeEvent>
#include <cmath>

#include "app/desktop/fonts.h"
#include "app/texts.h"

namespace {

constexpr int box_frame = 1;
const QColor box_background(QStringLiteral("#f8f9fa"));
const QColor caption_colour(QStringLiteral("#7f8c8d"));
const QColor unreadable_colour(QStringLiteral("#c0392b"));
constexpr int caption_gap = 2;

}  // namespace

SourcePicture::SourcePicture(QWidget* parent, int room)
    : QWidget(parent), room_(room), box_(new QLabel(this)), caption_(new QLabel(this)) {
    box_->setFrameStyle(QFrame::Box | QFrame::Plain);
    box_->setLineWidth(box_frame);
    box_->setAlignment(Qt::AlignCenter);
    QPalette palette = box_->palette();
    palette.setColor(QPalette::Window, box_background);
    palette.setColor(QPalette::WindowText, QColor(QStringLiteral("#bdc3c7")));
    box_->setPalette(palette);
    box_->setAutoFillBackground(true);
    // The frame lies inside the label: a room of 96 makes a label 98 wide, which leaves 96 for the
    // picture.
    box_->setGeometry(0, 0, room_ + 2 * box_frame, room_ + 2 * box_frame);

    // Set before the caption's geometry, whose height is taken from this font.
    caption_->setFont(window_font(9));
    caption_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // As wide as the box and one line high, whatever it says.
    caption_->setGeometry(0, box_->height() + caption_gap, box_->width(),
                          caption_->fontMetrics().height());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    clear();
}

int SourcePicture::picture_side() const {
    // Rounded to whole pixels: a room of 90 at a ratio of 1.25 is 112.5, so 113.
    return static_cast<int>(std::lround(room_ * devicePixelRatioF()));
}

void SourcePicture::show_reading() {
    box_->clear();
    caption_->setText(texts::picture_reading);
    setToolTip({});
    // show_unreadable leaves its own colour on the caption and show_facts sets none, so the normal
    // one is restored here.
    QPalette palette = caption_->palette();
    palette.setColor(QPalette::WindowText, caption_colour);
    caption_->setPalette(palette);
    setVisible(true);
}

void SourcePicture::show_facts(const QString& caption) {
    caption_->setText(
        caption_->fontMetrics().elidedText(caption, Qt::ElideMiddle, caption_->width()));
    setToolTip(caption);
}

void SourcePicture::show_picture(const QImage& picture) {
    if (picture.isNull()) {
        box_->clear();
        return;
    }
    // Drawn for the box's pixels on the screen; scaled only if the screen changed since.
    const qreal ratio = devicePixelRatioF();
    const int side = picture_side();
    QPixmap pixmap = QPixmap::fromImage(
        picture.width() == side && picture.height() == side
            ? picture
            : picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // Without the ratio, the 192 pixels drawn for a room of 96 at ratio 2 would be laid out 192
    // wide and overflow the box.
    pixmap.setDevicePixelRatio(ratio);
    box_->setPixmap(pixmap);
}

void SourcePicture::show_unreadable(const QString& reason) {
    box_->clear();
    caption_->setText(texts::picture_unreadable);
    QPalette palette = caption_->palette();
    palette.setColor(QPalette::WindowText, unreadable_colour);
    caption_->setPalette(palette);
    setToolTip(reason);
}

void SourcePicture::clear() {
    box_->clear();
    caption_->clear();
    setToolTip({});
    // Hidden, keeping its room, so choosing a picture moves none of the tiles.
    QSizePolicy policy = sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    setVisible(false);
}

QString SourcePicture::caption() const { return caption_->text(); }

bool SourcePicture::shows_picture() const { return !box_->pixmap().isNull(); }

// QRect's bottom is its last row, top + height - 1, hence the 1 added to get a height.
QSize SourcePicture::sizeHint() const { return {box_->width(), caption_->geometry().bottom() + 1}; }

QSize SourcePicture::minimumSizeHint() const { return {0, sizeHint().height()}; }

void SourcePicture::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only the labels are hidden; the widget itself stays visible and goes on getting resize
    // events, so they return once there is width again.
    const bool room = event->size().width() >= box_->width();
    box_->setVisible(room);
    caption_->setVisible(room);
}
