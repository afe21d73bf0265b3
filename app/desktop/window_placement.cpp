/*
 * Works out where a window's frame belongs, one direction at a time, and applies the answer to
 * live widgets. A window is placed first with the frame margins known or assumed at that moment,
 * then a timer watches for its real frame and places it again if the answer differs. Both public
 * placing functions hand the watch the same calculation they used themselves, so the two
 * placements differ only in what has changed since. The watch needs a running event loop, for a
 * dialog the one inside exec().
 */
#include "app/desktop/window_placement.h"

#include <QElapsedTimer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

namespace {

struct Span {
    int start = 0, length = 0;
};

// One direction of start_placement: the frame starts at `centred` and is `before` + `length`
// + `after` long.
Span place(int centred, int length, int before, int after, Span available) {
    // For an area of 1000 starting at 0 and margins of 5 and 5, a length of 1200 becomes 990, with
    // the frame starting at 0.
    const int frame_length = before + length + after;
    if (frame_length > available.length) {
        // At least 1, in case the margins alone fill the area.
        return {available.start, std::max(1, available.length - before - after)};
    }
    // The frame is known to fit here, so last_start is not below available.start, as std::clamp
    // requires. With 1080 available from 0 and a frame of 30 + 600 + 5, it is 445, and a centred
    // start of 500 moves back to 445.
    const int last_start = available.start + available.length - frame_length;
    return {std::clamp(centred, available.start, last_start), length};
}

void apply(QWidget* window, const WindowPlacement& placement) {
    // resize() takes the size without the frame and move() the frame's corner, the same two
    // measures WindowPlacement holds.
    window->resize(placement.size);
    window->move(placement.frame_position);
}

// The window manager frames a window shortly after it is mapped; `placement_with`, given the
// frame, says where the window then belongs, and it is moved there if that is not where it is.
// A system without a window manager never frames it, so the watch ends after a while: long
// enough for a window manager on a machine whose every core is busy.
void place_again_when_framed(QWidget* window,
                             std::function<WindowPlacement(QMargins frame)> placement_with,
                             WindowPlacement unframed) {
    // A child of the window, so the watch ends with it and never calls into a destroyed window.
    auto* frame_watch = new QTimer(window);
    frame_watch->setInterval(std::chrono::milliseconds(20));
    QObject::connect(frame_watch, &QTimer::timeout, window,
                     [window, placement_with = std::move(placement_with), unframed, frame_watch,
                      since = QElapsedTimer()]() mutable {
                         // The clock starts at the first tick, so time spent before the event loop
                         // runs does not use up the wait.
                         if (!since.isValid()) since.start();
                         // Without a frame the two geometries are equal.
                         const bool framed =
                             window->isVisible() && window->frameGeometry() != window->geometry();
                         if (framed) {
                             const WindowPlacement framed_placement =
                                 placement_with(frame_margins(window));
                             if (framed_placement != unframed) apply(window, framed_placement);
                         }
                         // One sighting of the frame is enough; otherwise it gives up after 10
                         // seconds. deleteLater, because this runs inside the timer's own signal.
                         if (framed || since.hasExpired(10000)) frame_watch->deleteLater();
                     });
    frame_watch->start();
}

}  // namespace

WindowPlacement start_placement(QSize size, QMargins frame, QRect centre_of, QRect available) {
    // The frame's corner, not the window's, goes to the centred position: on a screen 1920 wide at
    // 0, a window 701 wide starts at 960 - 350 = 610.
    const Span x = place(centre_of.x() + centre_of.width() / 2 - size.width() / 2, size.width(),
                         frame.left(), frame.right(), {available.x(), available.width()});
    const Span y = place(centre_of.y() + centre_of.height() / 2 - size.height() / 2, size.height(),
                         frame.top(), frame.bottom(), {available.y(), available.height()});
    return {{x.start, y.start}, {x.length, y.length}};
}

QMargins whole_frame(QMargins reported, qreal device_pixel_ratio) {
    if (device_pixel_ratio == std::floor(device_pixel_ratio)) return reported;
    // A margin of 0 stays 0, so a window without a frame gets none; at a scale of 1.25 a reported
    // 30 becomes 31.
    const auto whole = [](int margin) { return margin > 0 ? margin + 1 : margin; };
    return {whole(reported.left()), whole(reported.top()), whole(reported.right()),
            whole(reported.bottom())};
}

QMargins frame_margins(const QWidget* window) {
    const QRect frame_geometry = window->frameGeometry();
    const QRect geometry = window->geometry();
    // Each margin is taken from the inside outwards. QRect's right() and bottom() lie one short of
    // the true edge, but on both rectangles, so the difference is exact.
    const QMargins reported(
        geometry.left() - frame_geometry.left(), geometry.top() - frame_geometry.top(),
        frame_geometry.right() - geometry.right(), frame_geometry.bottom() - geometry.bottom());
    return whole_frame(reported, window->devicePixelRatioF());
}

void show_on_screen(QWidget* window) {
    // Copied before apply() can shrink the window, so the second placement starts from the wanted
    // size again.
    const QSize size = window->size();
    const auto placement_with = [window, size](QMargins frame) {
        const QScreen* screen = window->screen();
        return start_placement(size, frame, screen->geometry(), screen->availableGeometry());
    };
    const WindowPlacement unframed = placement_with(frame_margins(window));
    apply(window, unframed);
    window->show();
    place_again_when_framed(window, placement_with, unframed);
}

void place_over_parent(QWidget* dialog) {
    const QSize size = dialog->size();
    // The parent may be a widget inside a window; the dialog is placed over the whole window.
    const QWidget* parent = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    // `parent` is kept as a plain pointer: destroying that window destroys the dialog below it,
    // and the watch with it.
    const auto placement_with = [dialog, parent, size](QMargins frame) {
        const QScreen* screen = parent ? parent->screen() : dialog->screen();
        return start_placement(size, frame, parent ? parent->geometry() : screen->geometry(),
                               screen->availableGeometry());
    };
    const WindowPlacement unframed =
        placement_with(parent ? frame_margins(parent) : frame_margins(dialog));
    apply(dialog, unframed);
    // The dialog is not shown here; the watch waits until the caller shows it.
    place_again_when_framed(dialog, placement_with, unframed);
}
