/*
 * Gives each font the whole family list, so fallback follows its order.
 */
#include "app/desktop/fonts.h"

QFont window_font(int points, bool bold) {
    return QFont(font_families, points, bold ? QFont::Bold : QFont::Normal);
}
