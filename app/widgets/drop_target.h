// Files dropped onto the window from a file manager, by the platform's own drag and drop.
#pragma once

#include <QObject>
#include <QPoint>
#include <QStringList>
#include <functional>

class QWidget;

// Takes drags of local files anywhere on `window`: the window itself and, ahead of their own
// handling, its widgets that take drops (the name entry takes dragged text, and still does).
// A drag is taken when every item it carries is a local file or folder; it is then copied,
// never moved, so the source stays where it is. On a drop, `on_drop` gets the items' paths in
// the drag's order and where on the screen they were dropped (some parts of the window take a
// drop in their own way). Nothing is read or checked here: what a path holds is decided by
// whoever receives it.
//
// A drag's items are asked of the program it comes from, a round trip that a busy program can
// take long to answer: they are asked when the drag enters a widget and at the drop, not at each
// move in between, which keeps the verdict taken when it entered.
class DropTarget : public QObject {
  public:
    DropTarget(QWidget* window, std::function<void(const QStringList& paths, QPoint at)> on_drop);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* window_;
    std::function<void(const QStringList& paths, QPoint at)> on_drop_;
    // The widget the drag is over, and whether it carries local files only.
    QObject* drag_over_ = nullptr;
    bool local_files_ = false;
};
