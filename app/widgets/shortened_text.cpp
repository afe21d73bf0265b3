#include "app/widgets/shortened_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "icon/naming.h"

namespace {

const QString ellipsis_text(QChar(0x2026));

// The positions where a character (a grapheme: what a reader counts as one) begins, and the
// text's end.
std::vector<qsizetype> character_starts(const QString& text) {
    std::vector<qsizetype> starts{0};
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    while (boundaries.toNextBoundary() != -1) starts.push_back(boundaries.position());
    if (starts.back() != text.size()) starts.push_back(text.size());
    return starts;
}

// A text to be broken into lines: the characters of `before`, then the ellipsis when there is
// one, then the characters of `after`, each one unit.
class Units {
  public:
    Units(QString before, bool ellipsis, QString after)
        : before_(std::move(before)),
          after_(std::move(after)),
          before_starts_(character_starts(before_)),
          after_starts_(character_starts(after_)),
          ellipsis_(ellipsis) {}

    qsizetype count() const {
        return before_count() + (ellipsis_ ? 1 : 0) + static_cast<qsizetype>(after_starts_.size()) -
               1;
    }

    // The units from `first` up to, not including, `end`.
    DrawnLine line(qsizetype first, qsizetype end) const {
        const qsizetype after_first = first - before_count() - (ellipsis_ ? 1 : 0);
        const qsizetype after_end = end - before_count() - (ellipsis_ ? 1 : 0);
        DrawnLine line;
        line.before = part(before_, before_starts_, first, end);
        line.ellipsis = ellipsis_ && first <= before_count() && end > before_count();
        line.after = part(after_, after_starts_, after_first, after_end);
        return line;
    }

  private:
    qsizetype before_count() const { return static_cast<qsizetype>(before_starts_.size()) - 1; }

    // The characters of `text` from `first` up to `end`, both clamped to its characters.
    static QString part(const QString& text, const std::vector<qsizetype>& starts, qsizetype first,
                        qsizetype end) {
        const auto last = static_cast<qsizetype>(starts.size()) - 1;
        first = std::clamp<qsizetype>(first, 0, last);
        end = std::clamp<qsizetype>(end, 0, last);
        if (first >= end) return {};
        return text.mid(starts[first], starts[end] - starts[first]);
    }

    QString before_, after_;
    std::vector<qsizetype> before_starts_, after_starts_;
    bool ellipsis_;
};

// Breaks `units` into lines of at most `width`, each as long as fits and at least one unit,
// and none starting or ending with what Chinese typesetting keeps from there; stops once it has
// more than `max_lines`.
std::vector<DrawnLine> break_lines(const Units& units, const QFont& font, qreal width,
                                   int max_lines) {
    std::vector<DrawnLine> lines;
    const qsizetype count = units.count();
    qsizetype first = 0;
    while (first < count && static_cast<int>(lines.size()) <= max_lines) {
        // The longest line from `first` that fits; the width grows with the units.
        qsizetype low = first + 1, high = count;
        while (low < high) {
            const qsizetype middle = (low + high + 1) / 2;
            if (line_width(units.line(first, middle), font) <= width) {
                low = middle;
            } else {
                high = middle - 1;
            }
        }
        // The characters around the break move down together while the break falls before one
        // that never starts a line or after one that never ends it. When that would leave
        // nothing on the line (a room of a character or two), the punctuation after the break
        // hangs at the line's end instead, beyond the room.
        qsizetype end = low;
        const auto held = [&](qsizetype at) {
            return at < count && (never_starts_a_line(units.line(at, at + 1).text()) ||
                                  never_ends_a_line(units.line(at - 1, at).text()));
        };
        while (end - 1 > first && held(end)) --end;
        if (held(end)) {
            end = low;
            while (held(end)) ++end;
        }
        lines.push_back(units.line(first, end));
        first = end;
    }
    if (lines.empty()) lines.emplace_back();
    return lines;
}

}  // namespace

bool never_starts_a_line(const QString& character) {
    static const QString closing =
        QStringLiteral("、，。．：；！？）］｝〕〉》」』】〗〙〛’”…‥·,.:;!?)]}%");
    return character.size() == 1 && closing.contains(character);
}

bool never_ends_a_line(const QString& character) {
    static const QString opening = QStringLiteral("（［｛〔〈《「『【〖〘〚‘“([{");
    return character.size() == 1 && opening.contains(character);
}

QString DrawnLine::text() const { return before + (ellipsis ? ellipsis_text : QString()) + after; }

std::vector<DrawnLine> shorten_to_fit(const QString& text, const QFont& font, qreal width,
                                      int max_lines) {
    std::vector<DrawnLine> whole = break_lines(Units(text, false, {}), font, width, max_lines);
    if (static_cast<int>(whole.size()) <= max_lines) return whole;

    // The most characters, half from each end, that fit with the ellipsis between them.
    const std::vector<qsizetype> starts = character_starts(text);
    const auto count = static_cast<qsizetype>(starts.size()) - 1;
    const auto shortened = [&](qsizetype kept) {
        return break_lines(
            Units(text.left(starts[kept - kept / 2]), true, text.mid(starts[count - kept / 2])),
            font, width, max_lines);
    };
    qsizetype low = 0, high = count - 1;  // shortened(low) is shown even when it does not fit
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (static_cast<int>(shortened(middle).size()) <= max_lines) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    std::vector<DrawnLine> lines = shortened(low);
    lines.resize(std::min<std::size_t>(lines.size(), static_cast<std::size_t>(max_lines)));
    return lines;
}

namespace {

// The line's text in pieces, each ellipsis a piece of its own; with `draw` for each piece and
// the x offset it starts at, each on a whole pixel, so the ellipsis looks the same wherever it
// stands. Gives the line's width.
template <typename Draw>
qreal lay_pieces(const DrawnLine& line, const QFontMetricsF& metrics, Draw draw) {
    const QString text = line.text();
    qreal x = 0;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(ellipsis_text, start);
        if (end == start) end = start + 1;  // the ellipsis itself
        if (end < 0) end = text.size();
        const QString piece = text.mid(start, end - start);
        draw(x, piece);
        const qreal advance = metrics.horizontalAdvance(piece);
        // (The last piece's own width is not rounded: nothing starts after it.)
        x += end == text.size() && piece != ellipsis_text ? advance : std::round(advance);
        start = end;
    }
    return x;
}

}  // namespace

qreal line_width(const DrawnLine& line, const QFont& font) {
    return lay_pieces(line, QFontMetricsF(font), [](qreal, const QString&) {});
}

void draw_line(QPainter& painter, const DrawnLine& line, QPointF origin) {
    origin = QPointF(std::round(origin.x()), std::round(origin.y()));
    lay_pieces(line, QFontMetricsF(painter.font()), [&](qreal x, const QString& piece) {
        painter.drawText(origin + QPointF(x, 0), piece);
    });
}

namespace {

// `name` shortened in its middle to at most `kept` characters of its stem, half from each end,
// its suffix kept whole; the whole name when its stem is no longer.
QString shortened_name(const QString& name, qsizetype kept) {
    const QString stem = QString::fromStdString(veskaro::file_stem(name.toStdString()));
    const std::vector<qsizetype> starts = character_starts(stem);
    const auto count = static_cast<qsizetype>(starts.size()) - 1;
    if (kept >= count) return name;
    return stem.left(starts[kept - kept / 2]) + ellipsis_text + stem.mid(starts[count - kept / 2]) +
           name.mid(stem.size());
}

}  // namespace

std::vector<DrawnLine> shorten_list_to_fit(const QString& prefix, const QStringList& names,
                                           const QString& separator, const QFont& font, qreal width,
                                           int max_lines) {
    const auto listed = [&](qsizetype kept) {
        QStringList shown;
        for (const QString& name : names) shown << shortened_name(name, kept);
        return prefix + shown.join(separator);
    };
    const auto fits = [&](const QString& text) {
        return static_cast<int>(
                   break_lines(Units(text, false, {}), font, width, max_lines).size()) <= max_lines;
    };
    qsizetype longest = 0;
    for (const QString& name : names) longest = std::max(longest, name.size());
    if (fits(listed(longest))) return shorten_to_fit(listed(longest), font, width, max_lines);
    // The most characters of each stem that let the list fit; two at the least.
    qsizetype low = 2, high = longest;
    if (!fits(listed(low))) return shorten_to_fit(listed(low), font, width, max_lines);
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (fits(listed(middle))) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return shorten_to_fit(listed(low), font, width, max_lines);
}

LineMetrics line_metrics(const QFont& font) {
    QTextLayout layout(QStringLiteral("图g"), font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLeadingIncluded(true);
    layout.endLayout();
    return {line.ascent(), line.height()};
}
