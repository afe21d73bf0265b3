// The output-name entry.
#pragma once

#include <QLineEdit>

// A line edit `characters` characters wide in its font, whatever that font turns out to be: its
// width follows every change of its font, so the application font set after the window exists
// sizes it as it sizes the labels. A character is as wide as the font's "0", the usual measure
// of a text field's width in characters; the font's own average width would count Chinese
// glyphs, twice as wide, in a Chinese font.
//
// While it has no keyboard focus, a name too long for it is shown shortened in the middle with
// the window's ellipsis, as the path display and the status bar show theirs, instead of a cut
// glyph at one edge; editing shows the whole name as usual.
class NameEntry : public QLineEdit {
  public:
    NameEntry(QWidget* parent, int characters);

    // The text as drawn while the entry has no focus.
    QString shown_text() const;

  protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void fit_width();
    // Where the text is drawn, as QLineEdit draws it.
    QRect text_room() const;

    int characters_;
};
