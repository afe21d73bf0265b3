// The chosen picture itself, beside the icon's tiles: seen as soon as it is chosen, with its
// size and format under it.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

class QLabel;

// A square box of `room` logical pixels that shows a picture scaled to fit it, and a caption
// under it: what the picture's header says ("1024×1024 PNG"), or that it cannot be read, the
// reason then in its tooltip. Its height never changes, so nothing around it moves. Where the
// window has no room for it beside the tiles (many sizes on a small screen), it gives its width
// up and shows nothing, rather than have the window scroll.
class SourcePicture : public QWidget {
  public:
    SourcePicture(QWidget* parent, int room);

    // The side, in pixels of the screen, of the square a picture is best drawn at for the box.
    int picture_side() const;

    // A picture is chosen: the box empty and the caption saying it is being read.
    void show_reading();
    void show_facts(const QString& caption);
    // `picture`, the chosen one drawn at picture_side() on a square; a null image leaves the box
    // empty.
    void show_picture(const QImage& picture);
    void show_unreadable(const QString& reason);
    // No picture chosen (or several).
    void clear();

    QString caption() const;
    bool shows_picture() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    int room_;
    QLabel* box_;
    QLabel* caption_;
};
