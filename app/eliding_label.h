// A label whose text never sizes its window: what does not fit is shortened with "…".
#pragma once

#include <QLabel>

// Holds the whole text (text(), which accessibility tools read) and draws as much of it as
// fits in `lines` lines of its width, the middle left out, so a path or file name keeps its
// start and its suffix. Over several lines the text breaks anywhere, as a path without blanks
// must. While the text is shortened, the whole text is its tooltip. Its width comes from its
// layout, never from its text.
class ElidingLabel : public QLabel {
  public:
    explicit ElidingLabel(QWidget* parent, int lines = 1);

    // The text as drawn at the current width.
    QString shown_text() const;

    // The height of its lines of text as drawn, the Chinese fallback fonts' line height included.
    int lines_height() const;

    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    int text_flags() const;
    bool fits(const QString& text) const;

    int lines_;
};
