// A label whose text never sizes its window: what does not fit is shortened with "…".
#pragma once

#include <QLabel>
#include <QStringList>
#include <vector>

#include "app/widgets/shortened_text.h"

// Holds the whole text (text(), which accessibility tools read) and draws as much of it as
// fits in `lines` lines of its width, the middle left out, so a path or file name keeps its
// start and its suffix. Over several lines the text breaks anywhere, as a path without blanks
// must. While the text is shortened, the whole text is its tooltip. Its width comes from its
// layout, never from its text.
class ElidingLabel : public QLabel {
  public:
    explicit ElidingLabel(QWidget* parent, int lines = 1);

    // Shows `prefix` and `names` joined by `separator` as its text, shortening each name in its
    // middle, keeping its suffix, before the list loses its middle (shorten_list_to_fit).
    void set_list(const QString& prefix, const QStringList& names, const QString& separator);

    // The lines as drawn at the current width, and all of them as one text.
    QStringList shown_lines() const;
    QString shown_text() const;

    // The height of its lines of text as drawn, the Chinese fallback fonts' line height included.
    int lines_height() const;

    // From now on its height is that of the lines its text takes at its width, up to `lines`,
    // rather than its layout's: a text that is longer only now and then (a status with notes)
    // shows whole without the label taking room for it the rest of the time. grow_to(0) goes
    // back to the lines it was made with.
    void grow_to(int lines);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    const std::vector<DrawnLine>& drawn_lines() const;

    int lines_;
    int growing_lines_ = 0;  // while growing (grow_to)
    // drawn_lines() for the text, width and font they were laid out for.
    struct Layout {
        QString text;
        int width = -1;
        QFont font;
        std::vector<DrawnLine> lines;
    };
    mutable Layout layout_;
    // The list set_list was given, while the text is still the one it made.
    struct List {
        QString prefix;
        QStringList names;
        QString separator;
        QString text;
    };
    List list_;
};
