// A one-line label whose text never widens its window: what does not fit is shortened with "…".
#pragma once

#include <QLabel>

// Holds the whole text (text(), and what accessibility tools read) and draws as much of it as
// the label's width allows, the middle left out, so a file name keeps its start and its
// suffix. While it is shortened, the whole text is its tooltip. Its width comes from its
// layout, never from its text.
class ElidingLabel : public QLabel {
  public:
    explicit ElidingLabel(QWidget* parent = nullptr);

    // The text as drawn at the current width.
    QString shown_text() const;

    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
