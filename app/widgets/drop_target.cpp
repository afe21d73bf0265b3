#include "app/widgets/drop_target.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace {

// The dragged items' local paths; empty when there are none or any item is not local.
QStringList local_paths(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) return {};
        paths << url.toLocalFile();
    }
    return paths;
}

// Copy, or a link where the source offers no copy; never a move.
bool take_action(QDropEvent* event) {
    for (const Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
        if (event->possibleActions() & action) {
            event->setDropAction(action);
            event->accept();
            return true;
        }
    }
    return false;
}

}  // namespace

DropTarget::DropTarget(QWidget* window,
                       std::function<void(const QStringList& paths, QPoint at)> on_drop)
    : QObject(window), window_(window), on_drop_(std::move(on_drop)) {
    window->setAcceptDrops(true);
    window->installEventFilter(this);
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (widget->acceptDrops()) widget->installEventFilter(this);
    }
}

bool DropTarget::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::DragLeave && watched == drag_over_) drag_over_ = nullptr;
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) {
        return false;
    }
    auto* drop = static_cast<QDropEvent*>(event);
    QStringList paths;
    if (type != QEvent::DragMove || watched != drag_over_) {
        paths = local_paths(drop->mimeData());
        local_files_ = !paths.isEmpty();
    }
    drag_over_ = type == QEvent::Drop ? nullptr : watched;
    if (!local_files_ || !take_action(drop)) {
        // Anything else is the business of a widget with drops of its own; the window ignores it.
        if (watched != window_) return false;
        drop->ignore();
        return true;
    }
    if (type == QEvent::Drop) {
        on_drop_(paths, static_cast<QWidget*>(watched)->mapToGlobal(drop->position()).toPoint());
    }
    return true;
}
