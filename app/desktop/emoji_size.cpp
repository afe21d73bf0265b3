/*
 * Lays the texts out without drawing them, to learn which font Qt really picks for each glyph and
 * at what size. The measurement is made before and after the fonts' files are added, and `font`
 * itself changes only if the second one still finds a font too large.
 */
#include "app/desktop/emoji_size.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include "app/desktop/font_files.h"

namespace {

// The families that draw a part of `texts` in `font` at more than twice the font's size.
QStringList families_drawn_too_large(const QStringList& texts, const QFont& font) {
    // The pixel size of the font as matched, whether `font` was set in points or pixels: 13 gives
    // a limit of 26.
    const qreal text_size = QFontInfo(font).pixelSize();
    QStringList families;
    for (const QString& text : texts) {
        QTextLayout layout(text, font);
        // glyphRuns() has nothing to return until the text is laid out in a line.
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun& run : layout.glyphRuns()) {
            const QRawFont drawn_with = run.rawFont();
            if (drawn_with.pixelSize() > 2 * text_size &&
                !families.contains(drawn_with.familyName())) {
                families << drawn_with.familyName();
            }
        }
    }
    return families;
}

}  // namespace

void fit_emoji_to_text(QFont& font, const QStringList& texts) {
    const QStringList too_large = families_drawn_too_large(texts, font);
    if (too_large.isEmpty()) return;
    for (const QString& family : too_large) {
        const QString file = system_font_file(family);
        if (!file.isEmpty()) QFontDatabase::addApplicationFont(file);
    }
    // Where system_font_file found no file, nothing has changed and the outline strategy is the
    // remaining way.
    if (families_drawn_too_large(texts, font).isEmpty()) return;
    // OR keeps the strategy flags already set.
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::ForceOutline));
}
