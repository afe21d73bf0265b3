/*
 * Sizes a line edit to a number of characters and, while it lacks focus, paints an overlong name
 * shortened in the middle. The width is computed at construction and again on font or style
 * changes. Measuring and painting take the same text rectangle, so the string reported as shown is
 * the one drawn.
 */
#include "app/widgets/name_entry.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <cmath>

#include "app/widgets/shortened_text.h"

namespace {

// QLineEdit's own space between its contents rectangle and its text, on either side.
constexpr int line_edit_text_margin = 2;

}  // namespace

NameEntry::NameEntry(QWidget* parent, int characters) : QLineEdit(parent), characters_(characters) {
    fit_width();
}

void NameEntry::fit_width() {
    const int text_width = static_cast<int>(
        std::ceil(characters_ * QFontMetricsF(font()).horizontalAdvance(QLatin1Char('0'))));
    const QMargins margins = textMargins();
    QStyleOptionFrame option;
    initStyleOption(&option);
    // Builds outwards from the text: text_room() later removes these same margins, leaving the
    // characters their full width.
    const QSize contents(text_width + 2 * line_edit_text_margin + margins.left() + margins.right(),
                         sizeHint().height());
    setFixedWidth(style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, this).width());
}

void NameEntry::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    // A style change matters too, because the style supplies the frame added around the contents.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fit_width();
}

QRect NameEntry::text_room() const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()
                               ->subElementRect(QStyle::SE_LineEditContents, &option, this)
                               .marginsRemoved(textMargins());
    return contents.adjusted(line_edit_text_margin, 0, -line_edit_text_margin, 0);
}

QString NameEntry::shown_text() const {
    QString shown;
    for (const DrawnLine& line : shorten_to_fit(text(), font(), text_room().width(), 1)) {
        shown += line.text();
    }
    return shown;
}

void NameEntry::paintEvent(QPaintEvent* event) {
    const QRect room = text_room();
    const std::vector<DrawnLine> lines = shorten_to_fit(text(), font(), room.width(), 1);
    // Even empty text yields one line, so front() exists; its ellipsis flag is set only when
    // something was cut.
    if (hasFocus() || !lines.front().ellipsis) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame option;
    initStyleOption(&option);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
    // In a very narrow room even the shortest form can be too wide, so it is clipped.
    painter.setClipRect(room);
    painter.setPen(palette().color(QPalette::Text));
    // The baseline where QLineEdit puts it, so the text does not move when the entry gets focus.
    const QFontMetrics metrics(font());
    // With a room 20 high and a font 15 high, the text starts (20 - 15 + 1) / 2 = 3 pixels down.
    const int top = room.y() + (room.height() - metrics.height() + 1) / 2;
    draw_line(painter, lines.front(), QPointF(room.x(), top + metrics.ascent()));
}
