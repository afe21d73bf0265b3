// The window's fonts: one list of families, so Chinese reads as Simplified Chinese everywhere.
#pragma once

#include <QFont>
#include <QStringList>

// "微软雅黑" first, then Simplified Chinese families that stand in for it where it is missing.
// Without them Qt picks a face for Han characters by the system's language, which outside
// Chinese is a Japanese one, and 关, 并, ！ and ？ take Japanese shapes.
//
// Then the colour emoji families of Windows, Linux and macOS, for the emoji that open some
// texts. Qt looks for a character its listed families lack among the families of the text's
// script, and an emoji in Chinese text counts as Chinese: the list of Chinese families that Qt
// then searches names Segoe UI Emoji but no other emoji font, so without them the emoji would be
// drawn as boxes under wine, or on a Windows without Segoe UI Emoji.
inline const QStringList font_families = {
    QStringLiteral("微软雅黑"),           QStringLiteral("Noto Sans CJK SC"),
    QStringLiteral("Source Han Sans SC"), QStringLiteral("WenQuanYi Micro Hei"),
    QStringLiteral("PingFang SC"),        QStringLiteral("Segoe UI Emoji"),
    QStringLiteral("Noto Color Emoji"),   QStringLiteral("Apple Color Emoji"),
};

// The window's font at `points`, drawn from `font_families`.
QFont window_font(int points, bool bold = false);
