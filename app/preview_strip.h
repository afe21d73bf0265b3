// The icon just written, shown picture by picture under the progress bar.
#pragma once

#include <QImage>
#include <QWidget>
#include <vector>

#include "icon/icon_types.h"

class QHBoxLayout;

// A row of framed tiles, one per picture of the icon, left to right and bottom-aligned, each
// picture at its real size (one of its pixels on one pixel of the screen, at any scale factor)
// on a light checkerboard that shows its transparency. The row keeps its height whether it
// shows anything or not, so showing or clearing it moves nothing else.
class PreviewStrip : public QWidget {
  public:
    // Room is kept from the start for pictures up to `tallest` pixels high.
    PreviewStrip(QWidget* parent, int tallest);

    // Shows the pictures of `streams`, the icon's PNG streams, in their order, each with its
    // size as its tooltip; replaces what was shown. Should a stream not decode, nothing is
    // shown.
    void show_streams(const std::vector<veskaro::Bytes>& streams);
    void clear();

  protected:
    // Rebuilds the tiles when the window moves to a screen of another scale.
    bool event(QEvent* event) override;

  private:
    void build_tiles();

    int tallest_;
    qreal pixel_ratio_ = 0;
    std::vector<QImage> pictures_;
    QHBoxLayout* row_;
};
