// Texts shortened in the middle to fit, and the one ellipsis they are drawn with.
#include "app/widgets/shortened_text.h"

#include <gtest/gtest.h>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include "app/desktop/fonts.h"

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

namespace {

// Lines as Chinese is set: none starts with "、" or closing punctuation, none ends with opening
// punctuation, whatever the width; nothing is lost or doubled, and no line of more than one
// character is wider than the room unless punctuation hangs at its end, where the room is too
// narrow to move anything down.
TEST(ShortenedText, LinesFollowChineseTypesetting) {
    const QFont font = window_font(10);
    struct Case {
        const char* what;
        QString text;
    };
    const Case cases[] = {
        {"a set's list", QStringLiteral("5张图片：甲乙.png、丙丁.png、戊.png、己庚辛.png、壬.png")},
        {"brackets and quotes",
         QStringLiteral("图标（大）「说明」《书名》“引号”，句号。问号？叹号！冒号：分号；")},
        {"closers in a row", QStringLiteral("很长很长的说明文字）」。、很长很长的说明文字）」。")},
        {"Latin punctuation", QStringLiteral("files: one.png, two.png (three.png); four!")},
    };
    for (const Case& c : cases) {
        const qreal widest = QFontMetricsF(font).horizontalAdvance(c.text);
        for (qreal width = 30; width < widest + 10; width += 1) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(width));
            const std::vector<DrawnLine> lines = shorten_to_fit(c.text, font, width, 100);
            EXPECT_EQ(joined(lines), c.text);
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const QString line = lines[i].text();
                ASSERT_FALSE(line.isEmpty());
                if (i > 0) {
                    EXPECT_FALSE(never_starts_a_line(line.left(1))) << line.toStdString();
                }
                if (i + 1 < lines.size()) {
                    EXPECT_FALSE(never_ends_a_line(line.right(1))) << line.toStdString();
                }
                // Hung: only what could not move down, a character or two, before closers.
                const auto closers_from = [&](qsizetype from) {
                    for (qsizetype k = from; k < line.size(); ++k) {
                        if (!never_starts_a_line(line.mid(k, 1))) return false;
                    }
                    return true;
                };
                const bool hangs = closers_from(1) || closers_from(2);
                if (line.size() > 1 && !hangs) {
                    EXPECT_LE(line_width(lines[i], font), width) << line.toStdString();
                }
            }
        }
    }
}

TEST(ShortenedText, WhatNeverStartsOrEndsALine) {
    for (const char* closing : {"、", "，", "。", "：", "；", "！", "？", "）", "」", "』", "】",
                                "》", "”", "’", "…", ",", ".", ")"}) {
        EXPECT_TRUE(never_starts_a_line(QString::fromUtf8(closing))) << closing;
        EXPECT_FALSE(never_ends_a_line(QString::fromUtf8(closing))) << closing;
    }
    for (const char* opening : {"（", "「", "『", "【", "《", "“", "‘", "("}) {
        EXPECT_TRUE(never_ends_a_line(QString::fromUtf8(opening))) << opening;
        EXPECT_FALSE(never_starts_a_line(QString::fromUtf8(opening))) << opening;
    }
    for (const char* plain : {"图", "a", "1", " ", ".png"}) {
        EXPECT_FALSE(never_starts_a_line(QString::fromUtf8(plain))) << plain;
        EXPECT_FALSE(never_ends_a_line(QString::fromUtf8(plain))) << plain;
    }
}

// A set's list that does not fit: each long name loses its middle and keeps its start, its end
// and its suffix, the short ones stay whole, the prefix and the separators stay; a list that
// fits is left whole, and one too long even so keeps its start and its end.
TEST(ShortenedText, AListShortensItsLongNamesInTheirMiddles) {
    const QFont font = window_font(10);
    const QString prefix = QStringLiteral("3张图片：");
    const QString separator = QStringLiteral("、");
    const QStringList names = {QStringLiteral("a very long file name of one picture.png"),
                               QStringLiteral("long emoji 😀 picture.webp"),
                               QStringLiteral("b.png")};
    const qreal width = 200;
    const std::vector<DrawnLine> lines =
        shorten_list_to_fit(prefix, names, separator, font, width, 2);
    ASSERT_LE(lines.size(), 2u);
    for (const DrawnLine& line : lines) EXPECT_LE(line_width(line, font), width);
    const QString shown = joined(lines);
    ASSERT_TRUE(shown.startsWith(prefix)) << shown.toStdString();
    const QStringList pieces = shown.mid(prefix.size()).split(separator);
    ASSERT_EQ(pieces.size(), names.size()) << shown.toStdString();
    for (qsizetype k = 0; k < 2; ++k) {
        const QString& piece = pieces[k];
        const QString suffix = names[k].mid(names[k].lastIndexOf('.'));
        EXPECT_TRUE(piece.contains(QChar(0x2026))) << piece.toStdString();
        EXPECT_TRUE(piece.endsWith(suffix)) << piece.toStdString();
        EXPECT_GE(piece.indexOf(QChar(0x2026)), 2) << "its start kept: " << piece.toStdString();
        EXPECT_TRUE(names[k].startsWith(piece.left(piece.indexOf(QChar(0x2026)))));
        // Its end before the suffix too.
        const QString end = piece.mid(piece.indexOf(QChar(0x2026)) + 1);
        EXPECT_GT(end.size(), suffix.size()) << piece.toStdString();
        EXPECT_TRUE(names[k].endsWith(end)) << piece.toStdString();
    }
    EXPECT_EQ(pieces[2], names[2]);

    EXPECT_EQ(joined(shorten_list_to_fit(prefix, names, separator, font, 2000, 1)),
              prefix + names.join(separator));

    QStringList many;
    for (int k = 0; k < 60; ++k) many << QStringLiteral("图片%1.png").arg(k);
    const QString many_shown =
        joined(shorten_list_to_fit(QStringLiteral("60张图片："), many, separator, font, width, 2));
    EXPECT_TRUE(many_shown.startsWith(QStringLiteral("60张图片：图"))) << many_shown.toStdString();
    EXPECT_TRUE(many_shown.endsWith(QStringLiteral(".png"))) << many_shown.toStdString();
    EXPECT_TRUE(many_shown.contains(QChar(0x2026)));
}

}  // namespace
