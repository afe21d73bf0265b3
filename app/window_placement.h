// Where the window opens on its screen.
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
// centre of `screen`, as the window has always opened, as long as its frame (`frame` around
// the window) then lies inside `available`, the part of the screen that panels leave free.
// Otherwise, in each direction the frame would leave that area, the frame is moved back in,
// and where the frame is larger than the area the window is made smaller to fit, so the title
// bar is always on the screen.
WindowPlacement start_placement(QSize size, QMargins frame, QRect screen, QRect available);

// Places `window` by start_placement on its screen and shows it. The window manager frames it
// only once it is shown, so it is placed again when the frame is known, if the frame changes
// the answer.
void show_on_screen(QWidget* window);
