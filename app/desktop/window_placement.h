// Where the window and its dialogs open on their screen.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// A window's frame position (the top left corner of its frame) and its size without the frame.
struct WindowPlacement {
    QPoint frame_position;
    QSize size;
    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

// Where a window of `size` opens: its top left corner half its size left of and above the
// centre of `centre_of` (its screen, or the window a dialog belongs to), as the window has
// always opened, as long as its frame (`frame` around the window) then lies inside `available`,
// the part of the screen that panels leave free. Otherwise, in each direction the frame would
// leave that area, the frame is moved back in, and where the frame is larger than the area the
// window is made smaller to fit, so the title bar is always on the screen.
WindowPlacement start_placement(QSize size, QMargins frame, QRect centre_of, QRect available);

// The margins of a frame that Qt reports as `reported` at `device_pixel_ratio`, made large
// enough for the whole frame. Qt gives them in logical pixels, rounded to the nearest; at a
// fractional scale that can leave up to half a logical pixel of the frame out, and a frame placed
// against the screen's edge then reaches a device pixel past it.
QMargins whole_frame(QMargins reported, qreal device_pixel_ratio);

// The frame the window manager has put around `window`, by whole_frame; none before it is framed.
QMargins frame_margins(const QWidget* window);

// Places `window` by start_placement on its screen and shows it. The window manager frames it
// only once it is shown, so it is placed again when the frame is known, if the frame changes
// the answer.
void show_on_screen(QWidget* window);

// Places `dialog`, not yet shown, by start_placement over the window it belongs to, inside that
// window's screen (made smaller where it would not fit), as its frame will be: like the window's,
// which stands in for it until it is framed; then it is placed again with its own frame, if that
// changes the answer. Without a parent it is placed on its own screen.
void place_over_parent(QWidget* dialog);
