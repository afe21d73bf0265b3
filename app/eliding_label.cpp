/*
 * Draws a label's text shortened to the room it has. The shortened text is worked out from the
 * current width whenever painting or a tooltip asks for it, while text() stays whole. One line is
 * left to Qt's own eliding; several lines are measured with the same flags they are drawn with,
 * and a binary search finds how much can stay.
 */
#include "app/eliding_label.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStringList>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QToolTip>
#include <vector>

namespace {

// The positions where a character (a grapheme: what a reader counts as one) begins, and the
// text's end.
std::vector<qsizetype> character_starts(const QString& text) {
    std::vector<qsizetype> starts{0};
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    while (boundaries.toNextBoundary() != -1) starts.push_back(boundaries.position());
    // The end is added only if the finder did not already report it, so no position appears twice.
    if (starts.back() != text.size()) starts.push_back(text.size());
    return starts;
}

}  // namespace

ElidingLabel::ElidingLabel(QWidget* parent, int lines) : QLabel(parent), lines_(lines) {
    // With the width ignored here and a minimum width of 0, a long text cannot widen the layout.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // A file name containing "<" must not be read as markup.
    setTextFormat(Qt::PlainText);
}

QSize ElidingLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

int ElidingLabel::text_flags() const {
    const int alignment = QStyle::visualAlignment(layoutDirection(), this->alignment());
    return lines_ > 1 ? alignment | Qt::TextWrapAnywhere : alignment;
}

int ElidingLabel::lines_height() const {
    // The Han character brings in the fallback font's height and the "g" a descender; the huge
    // rectangle keeps the sample from being limited by its room.
    const QString tallest = QStringList(lines_, QStringLiteral("图g")).join(QLatin1Char('\n'));
    return fontMetrics().boundingRect(QRect(0, 0, 1 << 20, 1 << 20), alignment(), tallest).height();
}

bool ElidingLabel::fits(const QString& text) const {
    const int width = contentsRect().width();
    // The height is left practically unlimited, so too many lines show up as too great a height.
    const QRect needed =
        fontMetrics().boundingRect(QRect(0, 0, width, 1 << 20), text_flags(), text);
    return needed.width() <= width && needed.height() <= lines_height();
}

QString ElidingLabel::shown_text() const {
    const QString& whole = text();
    if (lines_ == 1) {
        return fontMetrics().elidedText(whole, Qt::ElideMiddle, contentsRect().width());
    }
    if (fits(whole)) return whole;
    // The most characters, half from each end, that fit with "…" between them.
    const std::vector<qsizetype> starts = character_starts(whole);
    // `starts` also holds the text's end, so there is one character fewer than entries.
    const auto count = static_cast<qsizetype>(starts.size()) - 1;
    // An odd character goes to the start: of 10 characters with `kept` 5, the first 3 and the last
    // 2 stay. Cutting only at `starts` keeps a character made of several code units whole.
    const auto shortened = [&](qsizetype kept) {
        return whole.left(starts[kept - kept / 2]) + QChar(0x2026) +
               whole.mid(starts[count - kept / 2]);
    };
    qsizetype low = 0, high = count - 1;  // shortened(low) is shown even when it does not fit
    while (low < high) {
        // Rounded up so that `low = middle` always advances: from 3 and 4 it tries 4, where
        // rounding down would try 3 forever.
        const qsizetype middle = (low + high + 1) / 2;
        if (fits(shortened(middle))) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return shortened(low);
}

bool ElidingLabel::event(QEvent* event) {
    // A text shown whole falls through to QLabel's own handling.
    if (event->type() == QEvent::ToolTip && shown_text() != text()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        return true;
    }
    return QLabel::event(event);
}

void ElidingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    // Drawn through the style, as QLabel's own painting would use the whole text.
    style()->drawItemText(&painter, contentsRect(), text_flags(), palette(), isEnabled(),
                          shown_text(), foregroundRole());
}
