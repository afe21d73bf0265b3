// A label whose text never sizes its window: what does not fit is shortened with "…".
#pragma once

#include <QLabel>
#include <QStringList>
#include <vector>

#include "app/shortened_text.h"

// Holds the whole text (text(), which accessibility tools read) and draws as much of it as
// fits in `lines` lines of its width, the middle left out, so a path or file name keeps its
// start and its suffix. Over several lines the text breaks anywhere, as a path without blanks
// must. While the text is shortened, the whole text is its tooltip. Its width comes from its
// layout, never from its text.
class ElidingLabel : public QLabel {
  public:
    explicit ElidingLabel(QWidget* parent, int lines = 1);

    // The lines as drawn at the current width, and all of them as one text.
    QStringList shown_lines() const;
    QString shown_text() const;

    // The height of its lines of text as drawn, the Chinese fallback fonts' line height included.
    int lines_height() const;

    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    const std::vector<DrawnLine>& drawn_lines() const;

    int lines_;
    // drawn_lines() for the text, width and font they were laid out for.
    struct Layout {
        QString text;
        int width = -1;
        QFont font;
        std::vector<DrawnLine> lines;
    };
    mutable Layout layout_;
};
