// Texts shortened in the middle to fit, and the one ellipsis they are drawn with.
#include "app/shortened_text.h"

#include <gtest/gtest.h>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include "app/fonts.h"

namespace {

QString joined(const std::vector<DrawnLine>& lines) {
    QString text;
    for (const DrawnLine& line : lines) text += line.text();
    return text;
}

TEST(ShortenedText, WhatFitsIsLeftWhole) {
    const QFont font = window_font(10);
    const QString text = QStringLiteral("/很长的文件夹/图标.png");
    const std::vector<DrawnLine> lines = shorten_to_fit(text, font, 1000, 2);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], (DrawnLine{text, false, {}}));
    EXPECT_EQ(shorten_to_fit(QString(), font, 100, 1).size(), 1u);
}

// Each line as long as fits, broken anywhere; and what does not fit in the lines keeps its start
// and its end, half from each, around one ellipsis.
TEST(ShortenedText, APathBreaksAnywhereAndLosesItsMiddle) {
    const QFont font = window_font(10);
    const qreal width = 200;
    const QString path = "/" + QString("很长的文件夹名称abc").repeated(12) + "/图标 one.png";
    for (const int max_lines : {1, 2, 3}) {
        const std::vector<DrawnLine> lines = shorten_to_fit(path, font, width, max_lines);
        ASSERT_EQ(static_cast<int>(lines.size()), max_lines);
        int ellipses = 0;
        for (const DrawnLine& line : lines) {
            EXPECT_LE(line_width(line, font), width);
            ellipses += line.ellipsis ? 1 : 0;
        }
        EXPECT_EQ(ellipses, 1);
        const QString shown = joined(lines);
        const qsizetype ellipsis = shown.indexOf(QChar(0x2026));
        const QString start = shown.left(ellipsis), end = shown.mid(ellipsis + 1);
        EXPECT_TRUE(path.startsWith(start) && path.endsWith(end)) << shown.toStdString();
        EXPECT_LE(std::abs(start.size() - end.size()), 2) << shown.toStdString();
        // Full lines: the next character, at most one Chinese character wide, would not have
        // fitted on any but the last.
        const qreal widest_character = QFontMetricsF(font).horizontalAdvance(QStringLiteral("很"));
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            EXPECT_GT(line_width(lines[i], font), width - widest_character);
        }
    }
}

TEST(ShortenedText, ARoomTooNarrowForOneCharacterStillShowsOne) {
    const std::vector<DrawnLine> lines = shorten_to_fit("abc", window_font(10), 1, 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FALSE(lines[0].text().isEmpty());
}

// The rows of `image` that hold ink in columns [left, right).
std::pair<int, int> inked_rows(const QImage& image, int left, int right) {
    int top = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = left; x < right; ++x) {
            if (qGray(image.pixel(x, y)) >= 160) continue;
            if (top < 0) top = y;
            bottom = y;
        }
    }
    return {top, bottom};
}

// The ellipsis takes one form whatever stands around it: after Latin letters, after Chinese and
// alone its dots lie on the same rows. Shaped together with Latin letters under a non-Chinese
// system, a Chinese font draws it on the baseline; after Chinese, in the middle of the line.
TEST(ShortenedText, TheEllipsisHasOneFormAfterLatinAndAfterChinese) {
    const QFont font = window_font(10);
    const QFontMetricsF metrics(font);
    std::vector<std::pair<int, int>> rows;
    for (const DrawnLine& line : {DrawnLine{"abc_f", true, "xyz"},
                                  DrawnLine{"很长的", true, "图标"}, DrawnLine{{}, true, {}}}) {
        QImage image(300, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setFont(font);
            painter.setPen(Qt::black);
            draw_line(painter, line, QPointF(10, 28));
        }
        // Each piece starts on a whole pixel.
        const int left = 10 + qRound(metrics.horizontalAdvance(line.before));
        const int right = left + qRound(metrics.horizontalAdvance(QChar(0x2026)));
        rows.push_back(inked_rows(image, left + 1, right - 1));
        ASSERT_GE(rows.back().first, 0) << line.text().toStdString() << ": no ellipsis drawn";
    }
    EXPECT_EQ(rows[0], rows[2]) << "after Latin letters";
    EXPECT_EQ(rows[1], rows[2]) << "after Chinese";
}

}  // namespace
