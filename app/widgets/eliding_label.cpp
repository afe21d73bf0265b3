/*
 * Draws a label's text within a limited number of lines, leaving out what does not fit. Painting,
 * the tooltip and the shown text all read drawn_lines(), which keeps its last result and lays the
 * text out again when the text, width or font differs. The line limit is the constructor's unless
 * grow_to() has set another, and while one is set the height hints follow the width.
 */
#include "app/widgets/eliding_label.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <algorithm>
#include <cmath>

ElidingLabel::ElidingLabel(QWidget* parent, int lines) : QLabel(parent), lines_(lines) {
    // Ignored makes the layout disregard the width hint, so a long text cannot widen the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
}

QSize ElidingLabel::minimumSizeHint() const {
    if (growing_lines_ > 0) return {0, heightForWidth(width())};
    return {0, QLabel::minimumSizeHint().height()};
}

QSize ElidingLabel::sizeHint() const {
    const QSize hint = QLabel::sizeHint();
    return growing_lines_ > 0 ? QSize(hint.width(), heightForWidth(width())) : hint;
}

void ElidingLabel::grow_to(int lines) {
    growing_lines_ = lines;
    // The cache is not keyed by the line limit, so without this the old lines would go on being
    // drawn.
    layout_ = {};
    updateGeometry();
}

bool ElidingLabel::hasHeightForWidth() const {
    return growing_lines_ > 0 || QLabel::hasHeightForWidth();
}

int ElidingLabel::heightForWidth(int width) const {
    if (growing_lines_ == 0) return QLabel::heightForWidth(width);
    const QMargins margins = contentsMargins();
    const int room = width - margins.left() - margins.right() - 2 * frameWidth();
    const auto lines =
        static_cast<qreal>(shorten_to_fit(text(), font(), room, growing_lines_).size());
    // Rounded up once, after multiplying: 3 lines of 18.4 make 55.2 and so 56, before margins and
    // frame. The result never falls below QLabel's own minimum.
    return std::max(QLabel::minimumSizeHint().height(),
                    static_cast<int>(std::ceil(lines * line_metrics(font()).height)) +
                        margins.top() + margins.bottom() + 2 * frameWidth());
}

int ElidingLabel::lines_height() const {
    return static_cast<int>(std::ceil(lines_ * line_metrics(font()).height));
}

const std::vector<DrawnLine>& ElidingLabel::drawn_lines() const {
    const int width = contentsRect().width();
    if (layout_.width != width || layout_.text != text() || layout_.font != font()) {
        const int lines = growing_lines_ > 0 ? growing_lines_ : lines_;
        // A later setText() leaves list_ as it was, but its text no longer matches, so the plain
        // shortening takes over.
        layout_ = {text(), width, font(),
                   list_.text == text() && !text().isEmpty()
                       ? shorten_list_to_fit(list_.prefix, list_.names, list_.separator, font(),
                                             width, lines)
                       : shorten_to_fit(text(), font(), width, lines)};
    }
    return layout_.lines;
}

void ElidingLabel::set_list(const QString& prefix, const QStringList& names,
                            const QString& separator) {
    list_ = {prefix, names, separator, prefix + names.join(separator)};
    setText(list_.text);
}

QStringList ElidingLabel::shown_lines() const {
    QStringList lines;
    for (const DrawnLine& line : drawn_lines()) lines << line.text();
    return lines;
}

QString ElidingLabel::shown_text() const { return shown_lines().join(QString()); }

bool ElidingLabel::event(QEvent* event) {
    // The joined lines differ from the text once something is left out; otherwise QLabel handles
    // the event.
    if (event->type() == QEvent::ToolTip && shown_text() != text()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        return true;
    }
    return QLabel::event(event);
}

void ElidingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    painter.setPen(palette().color(foregroundRole()));

    const std::vector<DrawnLine>& lines = drawn_lines();
    const QRect room = contentsRect();
    const LineMetrics metrics = line_metrics(font());
    const int alignment = QStyle::visualAlignment(layoutDirection(), this->alignment());
    const qreal block_height = static_cast<qreal>(lines.size()) * metrics.height;
    qreal top = room.top();
    if (alignment & Qt::AlignBottom) {
        // QRect::bottom() is the last row inside the rectangle, hence the 1.
        top = room.bottom() + 1 - block_height;
    } else if (!(alignment & Qt::AlignTop)) {
        top = room.top() + (room.height() - block_height) / 2;
    }
    for (const DrawnLine& line : lines) {
        const qreal spare = room.width() - line_width(line, font());
        qreal left = room.left();
        if (alignment & Qt::AlignRight) {
            left += spare;
        } else if (alignment & Qt::AlignHCenter) {
            left += spare / 2;
        }
        // Only the drawn position is rounded; `top` keeps its fraction, so rounding errors do not
        // add up over the lines.
        draw_line(painter, line, QPointF(std::round(left), std::round(top + metrics.ascent)));
        top += metrics.height;
    }
}
