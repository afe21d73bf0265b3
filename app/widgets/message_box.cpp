/*
 * Shows a modal message with an icon and buttons, wrapping the message itself instead of leaving
 * that to a label. Each line of the text is broken between words where possible and between
 * characters where not, and an item's continuation lines are indented to its text. MessageText
 * uses the same wrapping for its height and its painting, so the two agree for a given width and
 * font. ask() settles the size against the screen, then places the box and runs it.
 */
#include "app/widgets/message_box.h"

#include <QAccessible>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

#include "app/desktop/window_placement.h"
#include "app/widgets/shortened_text.h"

namespace {

// Needs a position below the text's size. An unpaired surrogate is returned as it stands.
char32_t code_point_at(const QString& text, qsizetype position) {
    const QChar unit = text.at(position);
    if (unit.isHighSurrogate() && position + 1 < text.size() &&
        text.at(position + 1).isLowSurrogate()) {
        return QChar::surrogateToUcs4(unit, text.at(position + 1));
    }
    return unit.unicode();
}

// Needs a position of at least 1, which word_breaks() ensures by asking only about boundaries past
// its start.
char32_t code_point_before(const QString& text, qsizetype position) {
    const QChar unit = text.at(position - 1);
    if (unit.isLowSurrogate() && position >= 2 && text.at(position - 2).isHighSurrogate()) {
        return QChar::surrogateToUcs4(text.at(position - 2), unit);
    }
    return unit.unicode();
}

bool is_chinese(char32_t code_point) { return QChar::script(code_point) == QChar::Script_Han; }

// Where `line` may break after `from`, in order: the break opportunities of the Unicode line
// breaking rules, less those between two Chinese characters.
std::vector<qsizetype> word_breaks(const QString& line, qsizetype from) {
    std::vector<qsizetype> breaks;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, line);
    // toNextBoundary() moves beyond `from`, so the place between an item's mark and its text is
    // not offered: in "- abc" it would be 2, where the search starts.
    finder.setPosition(from);
    while (finder.toNextBoundary() != -1) {
        const qsizetype position = finder.position();
        // The line's end counts as a boundary too, but nothing is left to break there.
        if (position >= line.size()) break;
        // Chinese commas and full stops are not of the Han script, so a long Chinese sentence can
        // still break after them.
        if (is_chinese(code_point_before(line, position)) &&
            is_chinese(code_point_at(line, position))) {
            continue;
        }
        breaks.push_back(position);
    }
    return breaks;
}

// Where the text of a line's item begins: past its leading blanks and its item mark.
qsizetype item_text_start(const QString& line) {
    // Every part is optional, so the pattern matches any line: "12. abc" gives 4, "  - abc" gives
    // 4 and "abc" gives 0.
    static const QRegularExpression item_head(QStringLiteral("^ *(?:- |\\d+\\. )?"));
    return item_head.match(line).capturedLength();
}

// A piece of a line as wide as it looks: blanks at its end take no room.
QString without_trailing_blanks(QString text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' ')) --end;
    text.truncate(end);
    return text;
}

qreal shown_width(const QString& text, const QFontMetricsF& metrics) {
    return metrics.horizontalAdvance(without_trailing_blanks(text));
}

// The longest piece of `line` from `start` that fits `room`, ending at a character boundary;
// at least one character.
qsizetype character_break(const QString& line, qsizetype start, qreal room,
                          const QFontMetricsF& metrics) {
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, line);
    characters.setPosition(start);
    // The first character is taken unmeasured, so wrap_line() moves on even where the room is
    // narrower than one character. Grapheme boundaries keep surrogate pairs and combining marks
    // whole.
    qsizetype end = characters.toNextBoundary();
    for (qsizetype next = characters.toNextBoundary(); next != -1;
         next = characters.toNextBoundary()) {
        if (shown_width(line.mid(start, next - start), metrics) > room) break;
        end = next;
    }
    return end;
}

void wrap_line(const QString& line, const QFontMetricsF& metrics, qreal width,
               std::vector<WrappedLine>& lines) {
    if (shown_width(line, metrics) <= width) {
        lines.push_back({line, 0});
        return;
    }
    const qsizetype item_start = item_text_start(line);
    // Continuation lines start below the item's text: for "2. abc" the indent is the width of "2.
    // ".
    qreal indent = metrics.horizontalAdvance(line.left(item_start));
    if (indent > width / 2) indent = 0;  // continuations need room more than their indent
    const std::vector<qsizetype> breaks = word_breaks(line, item_start);

    qsizetype start = 0;
    qreal left = 0;
    while (start < line.size()) {
        const qreal room = width - left;
        const QString rest = line.mid(start);
        if (shown_width(rest, metrics) <= room) {
            lines.push_back({rest, left});
            return;
        }
        qsizetype end = -1;
        // The last break that fits wins: with room for 100 and pieces 40, 90 and 120 wide, the one
        // of 90 is taken and the search stops at 120.
        for (const qsizetype candidate : breaks) {
            if (candidate <= start) continue;
            if (shown_width(line.mid(start, candidate - start), metrics) > room) break;
            end = candidate;
        }
        // No break fits, as in a long path without blanks, so the word itself is cut.
        if (end < 0) end = character_break(line, start, room, metrics);
        lines.push_back({without_trailing_blanks(line.mid(start, end - start)), left});
        // `end` lies beyond `start`, so each round shortens the rest and the loop ends. Blanks at
        // the break are skipped, so they do not push the next line in.
        start = end;
        while (start < line.size() && line.at(start) == QLatin1Char(' ')) ++start;
        left = indent;
    }
}

}  // namespace

std::vector<WrappedLine> wrap_message(const QString& text, const QFont& font, qreal width) {
    const QFontMetricsF metrics(font);
    std::vector<WrappedLine> lines;
    // split() keeps empty parts, so an empty line in the message still takes up a line's height.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        wrap_line(line, metrics, width, lines);
    }
    return lines;
}

qreal unwrapped_width(const QString& text, const QFont& font) {
    const QFontMetricsF metrics(font);
    qreal widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        widest = std::max(widest, shown_width(line, metrics));
    }
    return widest;
}

MessageText::MessageText(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    // The text is painted by hand, so accessibility tools can read it only through this name.
    setAccessibleName(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

std::vector<WrappedLine> MessageText::lines() const { return wrap_message(text_, font(), width()); }

int MessageText::heightForWidth(int width) const {
    const auto count = static_cast<qreal>(wrap_message(text_, font(), width).size());
    return static_cast<int>(std::ceil(count * line_metrics(font()).height));
}

QSize MessageText::sizeHint() const {
    // Rounded up, because a width even a fraction too small would wrap the widest line.
    const int width = static_cast<int>(std::ceil(unwrapped_width(text_, font())));
    return {width, heightForWidth(width)};
}

void MessageText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const LineMetrics metrics = line_metrics(font());
    qreal top = 0;
    for (const WrappedLine& line : lines()) {
        // drawText() takes the baseline, so the ascent is added to the line's top.
        painter.drawText(QPointF(std::round(line.indent), std::round(top + metrics.ascent)),
                         line.text);
        top += metrics.height;
    }
}

MessageBox::MessageBox(QWidget* parent, Kind kind, const QString& title, const QString& text)
    : QDialog(parent) {
    setWindowTitle(title);
    setModal(true);

    // Indexed by the numeric value of `kind`, so the entries must stay in the order of its
    // enumerators.
    const QStyle::StandardPixmap icon_kinds[] = {
        QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxWarning,
        QStyle::SP_MessageBoxCritical, QStyle::SP_MessageBoxQuestion, QStyle::SP_MessageBoxWarning};
    const int icon_size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()
                        ->standardIcon(icon_kinds[static_cast<int>(kind)], nullptr, this)
                        .pixmap(QSize(icon_size, icon_size), devicePixelRatioF()));
    icon->setAlignment(Qt::AlignTop);

    message_ = new MessageText(text, this);
    message_area_ = new QScrollArea(this);
    message_area_->setFrameShape(QFrame::NoFrame);
    message_area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar stays off and the area takes no focus until fit_to_screen() finds the message too
    // high.
    message_area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    message_area_->setFocusPolicy(Qt::NoFocus);
    message_area_->viewport()->setAutoFillBackground(false);
    // The area now owns the message but does not resize it; fit_to_screen() sets the size of both.
    message_area_->setWidget(message_);

    const bool question = kind == Kind::question || kind == Kind::risky_question;
    auto* buttons = new QDialogButtonBox(
        question ? QDialogButtonBox::Yes | QDialogButtonBox::No : QDialogButtonBox::Ok, this);
    // A risky question starts on No, so pressing Enter at once declines it.
    QPushButton* default_button =
        buttons->button(kind == Kind::question         ? QDialogButtonBox::Yes
                        : kind == Kind::risky_question ? QDialogButtonBox::No
                                                       : QDialogButtonBox::Ok);
    default_button->setDefault(true);
    default_button->setFocus();
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* grid = new QGridLayout(this);
    grid->addWidget(icon, 0, 0, Qt::AlignTop);
    grid->addWidget(message_area_, 0, 1);
    grid->addWidget(buttons, 1, 0, 1, 2);
    // The dialog follows its layout's size hint, so fixing the message area's size is enough to
    // size the box.
    grid->setSizeConstraint(QLayout::SetFixedSize);
}

const QString& MessageBox::text() const { return message_->text(); }

void MessageBox::fit_to_screen() {
    const QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
    const QScreen* on = over ? over->screen() : screen();
    const QMargins frame = over ? frame_margins(over) : QMargins();
    // The space the box may fill is the screen's available area less the margins of the parent
    // window's frame.
    const QSize room = on->availableGeometry().size().shrunkBy(frame);

    // The box's size with the message shown `width` wide and `height` high.
    const auto box_size = [this](int width, int height) {
        message_area_->setFixedSize(width, height);
        // Makes the layout take in the new size at once, so the hint returned is for this width
        // and height.
        layout()->activate();
        return layout()->totalSizeHint();
    };
    // A line of some 32 Chinese characters still reads at a glance; a longer one breaks.
    const int comfortable_width = static_cast<int>(
        std::ceil(32 * QFontMetricsF(message_->font()).horizontalAdvance(QChar(0x56fe))));
    int width = std::min(message_->sizeHint().width(), comfortable_width);
    QSize box = box_size(width, message_->heightForWidth(width));
    // The message alone gives up the excess: a box 700 wide in room for 600 narrows a message of
    // 450 to 350.
    if (box.width() > room.width()) width = std::max(1, width - (box.width() - room.width()));
    int text_width = width;
    // A narrower message may wrap into more lines, so its height is asked again.
    int height = message_->heightForWidth(width);
    box = box_size(width, height);
    if (box.height() > room.height()) {
        // Too high for the screen: the message scrolls, its scroll bar beside the text.
        message_area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        message_area_->setFocusPolicy(Qt::StrongFocus);
        // The scroll bar's width comes out of the text, not the area, so the box grows no wider.
        text_width = std::max(
            1, width - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, message_area_));
        const int line = static_cast<int>(std::ceil(line_metrics(font()).height));
        // The area loses what the box has too much, down to one line: at 900 high, in a box of
        // 1000 with room for 800, it becomes 700.
        height = std::max(line, height - (box.height() - room.height()));
    }
    // Beside the scroll bar the text may need more lines, so its full height is measured at the
    // final text width; the area shows a part of it.
    message_->setFixedSize(text_width, message_->heightForWidth(text_width));
    // Called for its effect on the area and layout; the size it returns is not needed.
    box_size(width, height);
}

bool MessageBox::ask() {
    fit_to_screen();
    place_over_parent(this);
    // Blocks until the box closes. Yes and OK accept; No and Escape do not, so dismissing a
    // question counts as declining it.
    return exec() == QDialog::Accepted;
}

void MessageBox::keyPressEvent(QKeyEvent* event) {
    // Copies the whole message, since painted text cannot be selected with the mouse.
    if (event == QKeySequence::Copy) {
        QGuiApplication::clipboard()->setText(text());
        return;
    }
    QDialog::keyPressEvent(event);
}

void MessageBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Announces the box to screen readers as an alert each time it is shown.
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}
