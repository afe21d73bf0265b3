/*
 * Places a window twice: before it is shown, with the frame extents known by then, and again if a
 * frame that appears later changes the answer. Each placement measures the window and its screen,
 * then solves the two directions separately by one shared rule. A polling timer owned by the
 * window carries the second step and deletes itself when done.
 */
#include "app/window_placement.h"

#include <QElapsedTimer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>

namespace {

struct Span {
    int start = 0, length = 0;
};

// One direction of start_placement: the frame starts at `centred` and is `before` + `length`
// + `after` long.
Span place(int centred, int length, int before, int after, Span available) {
    const int frame_length = before + length + after;
    if (frame_length > available.length) {
        // The window gives way, not the frame: with 1000 free and a frame of 5 + 1200 + 5, its
        // length becomes 990. At least 1 is kept, even where the frame alone fills the area.
        return {available.start, std::max(1, available.length - before - after)};
    }
    const int last_start = available.start + available.length - frame_length;
    // The check above keeps last_start from falling below the area's start, as std::clamp
    // requires. With 1000 free from 0 and 5 + 550 + 5 to place, a start of 700 becomes 440.
    return {std::clamp(centred, available.start, last_start), length};
}

WindowPlacement placement_of(const QWidget* window, QSize size) {
    const QRect frame_geometry = window->frameGeometry();
    const QRect geometry = window->geometry();
    const QMargins frame(
        geometry.left() - frame_geometry.left(), geometry.top() - frame_geometry.top(),
        frame_geometry.right() - geometry.right(), frame_geometry.bottom() - geometry.bottom());
    const QScreen* screen = window->screen();
    return start_placement(size, frame, screen->geometry(), screen->availableGeometry());
}

void apply(QWidget* window, const WindowPlacement& placement) {
    window->resize(placement.size);
    window->move(placement.frame_position);
}

}  // namespace

WindowPlacement start_placement(QSize size, QMargins frame, QRect screen, QRect available) {
    const Span x = place(screen.x() + screen.width() / 2 - size.width() / 2, size.width(),
                         frame.left(), frame.right(), {available.x(), available.width()});
    const Span y = place(screen.y() + screen.height() / 2 - size.height() / 2, size.height(),
                         frame.top(), frame.bottom(), {available.y(), available.height()});
    return {{x.start, y.start}, {x.length, y.length}};
}

void show_on_screen(QWidget* window) {
    // Taken before the first placement, which may shrink the window, so that the second starts
    // from the full size again.
    const QSize size = window->size();
    const WindowPlacement unframed = placement_of(window, size);
    apply(window, unframed);
    window->show();

    // The frame's extents arrive from the window manager shortly after the window is mapped;
    // a system without one never frames it, so the watch ends after a while.
    auto* frame_watch = new QTimer(window);
    frame_watch->setInterval(std::chrono::milliseconds(20));
    QObject::connect(frame_watch, &QTimer::timeout, window,
                     [window, size, unframed, frame_watch, since = QElapsedTimer()]() mutable {
                         // The two seconds count from the first tick, not from show().
                         if (!since.isValid()) since.start();
                         const bool framed = window->frameGeometry() != window->geometry();
                         if (framed) {
                             const WindowPlacement framed_placement = placement_of(window, size);
                             if (framed_placement != unframed) apply(window, framed_placement);
                         }
                         if (framed || since.hasExpired(2000)) frame_watch->deleteLater();
                     });
    frame_watch->start();
}
