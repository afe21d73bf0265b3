// The icon's sizes under the progress bar: empty tiles before the icon is made, its pictures
// after.
#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "icon/icon_types.h"

class QHBoxLayout;

// A row of framed tiles, one per size of the icon, left to right and bottom-aligned. Before the
// icon is made each tile is an empty dashed outline of its size; once it is made, each shows its
// picture at its real size (one of its pixels on one pixel of the screen, at any scale factor)
// on a light checkerboard that shows its transparency. A picture taller than the strip's room
// is shown at a whole fraction of its size, and its tooltip says so. The row keeps its height
// whatever it shows, so showing or clearing it moves nothing else; its width is that of its
// tiles. A tile can carry a mark: a picture drawn for that size is to be used there, which the
// tile shows before the icon is made.
class PreviewStrip : public QWidget {
  public:
    // Room is kept for pictures up to `room` pixels high, at their real size.
    PreviewStrip(QWidget* parent, int room);

    // One empty tile for each of `sizes`, in their order; the marks go.
    void set_sizes(std::vector<veskaro::IconSize> sizes);
    const std::vector<veskaro::IconSize>& sizes() const { return sizes_; }

    // Shows the pictures of `streams`, an icon's PNG streams, one per size in the order of
    // `sizes()`, each with its size as its tooltip; replaces what was shown. Should their number
    // differ from the tiles' or a stream not decode, the tiles are empty.
    void show_streams(const std::vector<veskaro::Bytes>& streams);
    // Empties the tiles.
    void clear();

    // A size whose tile is marked, with the text its tooltip adds.
    struct Mark {
        veskaro::IconSize size;
        QString text;
        // The picture to be used there, drawn for the size, shown until the icon's is; or none.
        QImage picture{};
    };
    // Marks the tiles of these sizes, and no other.
    void set_marks(std::vector<Mark> marks);

    // The size whose tile lies at `global`, a point on the screen; none between the tiles.
    std::optional<veskaro::IconSize> size_at(QPoint global) const;
    // Called when a tile's menu is asked for (a right-click, the menu key), with the tile's size
    // and where on the screen the menu belongs.
    void on_tile_menu(std::function<void(veskaro::IconSize size, QPoint at)> show_menu);

  protected:
    // Rebuilds the tiles when the window moves to a screen of another scale.
    bool event(QEvent* event) override;

  private:
    class Tile;
    void build_tiles();

    int room_;
    qreal pixel_ratio_ = 0;
    std::vector<veskaro::IconSize> sizes_;
    std::vector<QImage> pictures_;  // one per size, or none
    std::vector<Mark> marks_;
    std::function<void(veskaro::IconSize, QPoint)> show_menu_;
    QHBoxLayout* row_;
};
