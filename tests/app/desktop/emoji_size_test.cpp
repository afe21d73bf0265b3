// The emoji of the window's texts, drawn at the size of the text around them.
#include "app/desktop/emoji_size.h"

#include <gtest/gtest.h>
#include <QFont>
#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include "app/desktop/fonts.h"
#include "app/texts.h"

namespace {

// Each emoji of the window's texts is drawn at the size of the text around it, from whichever
// font has it here; where the fonts draw them so already, the window's font is left as it is.
TEST(Emoji, AreDrawnAtTheTextsSize) {
    QFont font = window_font(10);
    fit_emoji_to_text(font, texts::with_emoji());
    EXPECT_EQ(font, window_font(10));
    const qreal text_size = QFontInfo(font).pixelSize();
    for (const QString& text : texts::with_emoji()) {
        QTextLayout layout(text, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun& run : layout.glyphRuns()) {
            EXPECT_LE(run.rawFont().pixelSize(), 1.5 * text_size)
                << run.rawFont().familyName().toStdString() << " in " << text.toStdString();
        }
    }
}

}  // namespace
