// Emoji drawn at the size of the text around them, whatever font the system has them in.
#pragma once

#include <QFont>
#include <QStringList>

// Makes the emoji of `texts`, drawn in `font` at any size, as large as the text around them.
//
// Qt draws an emoji from whichever of the system's fonts has it. A colour font made of bitmaps
// (Noto Color Emoji, whose pictures are 136 pixels tall) is scaled to the text's size when the
// font database calls it scalable, as fontconfig does on Linux. Qt's Windows font database takes
// GDI's word instead, which lists such a font as a raster font of that one size, and Qt 6.4 then
// draws its emoji at that size, some 100 pixels tall beside 13-pixel text (under wine, which
// offers the Linux machine's fonts; on Windows, where such a font is installed). Windows' own
// Segoe UI Emoji is an outline font and is drawn at the text's size as it is.
//
// A font that draws an emoji of `texts` at more than twice the text's size is added again from
// its file (system_font_file), as an application font, which Qt registers as scalable: Qt then
// scales its pictures as on Linux. Where that leaves an emoji too large still, `font` is made to
// draw from outline fonts alone, so the text falls back to another font's emoji at its size, or
// to the box of a missing character.
void fit_emoji_to_text(QFont& font, const QStringList& texts);
