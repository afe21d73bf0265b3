// Texts shortened in the middle to fit their room, drawn with the window's one ellipsis.
#pragma once

#include <QFont>
#include <QPointF>
#include <QString>
#include <vector>

class QPainter;

// One line of a text as drawn: `before`, then the ellipsis when `ellipsis` is set, then `after`.
struct DrawnLine {
    QString before;
    bool ellipsis = false;
    QString after;

    // The line as one text, the ellipsis written "…".
    QString text() const;
    friend bool operator==(const DrawnLine&, const DrawnLine&) = default;
};

// Lays `text` out in lines of at most `width` pixels of `font`, breaking anywhere between two
// characters (graphemes), as a path without blanks must. When that takes more than `max_lines`
// lines, as many characters as fit are kept, half from each end, with the ellipsis between them,
// so a path or a file name keeps its start and its suffix. At least one character per line is
// kept, so a room narrower than one character still shows something.
std::vector<DrawnLine> shorten_to_fit(const QString& text, const QFont& font, qreal width,
                                      int max_lines);

// The width of `line` in `font` as draw_line draws it.
qreal line_width(const DrawnLine& line, const QFont& font);

// Draws `line` in the painter's font with the left end of its baseline at `origin`.
//
// The ellipsis is drawn on its own, apart from the text around it. Shaped together with its
// neighbours, a Chinese font gives it the form of the neighbours' language and the system's: on
// the baseline after Latin letters under an English system, in the middle of the line after
// Chinese or under a Chinese system. On its own it always takes the font's own form, the same in
// every widget, text and locale.
void draw_line(QPainter& painter, const DrawnLine& line, QPointF origin);

// The height of one line of text in `font`, the line spacing included, and its ascent; measured
// on Chinese and Latin letters, so a fallback font that Chinese needs is counted.
struct LineMetrics {
    qreal ascent = 0;
    qreal height = 0;
};
LineMetrics line_metrics(const QFont& font);
