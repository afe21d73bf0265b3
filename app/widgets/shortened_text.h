// Texts shortened in the middle to fit their room, drawn with the window's one ellipsis.
#pragma once

#include <QFont>
#include <QPointF>
#include <QString>
#include <QStringList>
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
// characters (graphemes), as a path without blanks must, but as Chinese is set: no line starts
// with "、" or closing punctuation, and none ends with opening punctuation; the character before
// goes down with it instead (in a room of one or two characters, the punctuation hangs beyond
// it). When that takes more than `max_lines` lines, as many characters as
// fit are kept, half from each end, with the ellipsis between them, so a path or a file name
// keeps its start and its suffix. At least one character per line is kept, so a room narrower
// than one character still shows something.
std::vector<DrawnLine> shorten_to_fit(const QString& text, const QFont& font, qreal width,
                                      int max_lines);

// Whether a line may not start with `character` (、，。 and closing brackets and quotes), or may
// not end with it (opening brackets and quotes).
bool never_starts_a_line(const QString& character);
bool never_ends_a_line(const QString& character);

// `prefix`, then `names` joined by `separator` ("3张图片：a.png、b.png、c.png"), laid out as
// shorten_to_fit does; when it does not fit in `max_lines`, each name longer than the others
// is shortened in its middle, keeping its start, its end and its suffix ("很长…名称.png"), as
// little as lets the list fit; should even that not do, the list loses its middle as any text.
std::vector<DrawnLine> shorten_list_to_fit(const QString& prefix, const QStringList& names,
                                           const QString& separator, const QFont& font, qreal width,
                                           int max_lines);

// The width of `line` in `font` as draw_line draws it.
qreal line_width(const DrawnLine& line, const QFont& font);

// Draws `line` in the painter's font with the left end of its baseline at `origin`.
//
// Each ellipsis is drawn on its own, apart from the text around it (also one that `before` or
// `after` hold, as a name shortened in a list does). Shaped together with its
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
