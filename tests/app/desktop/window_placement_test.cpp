// Where the window opens: centred as always when its frame fits the screen's free area, moved
// in and made smaller when it does not.
#include "app/desktop/window_placement.h"

#include <gtest/gtest.h>
#include <ostream>

static void PrintTo(const WindowPlacement& p, std::ostream* os) {
    *os << "frame at " << p.frame_position.x() << "," << p.frame_position.y() << ", size "
        << p.size.width() << "×" << p.size.height();
}

namespace {

struct PlacementCase {
    const char* name;
    QSize size;
    QMargins frame;
    QRect screen, available;
    WindowPlacement expected;
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class Placement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, OnTheScreen) {
    const PlacementCase& c = GetParam();
    EXPECT_EQ(start_placement(c.size, c.frame, c.screen, c.available), c.expected);
}

const QMargins openbox_frame(1, 20, 1, 5);
const QRect xga(0, 0, 1024, 768);

INSTANTIATE_TEST_SUITE_P(
    Window, Placement,
    ::testing::Values(
        PlacementCase{"fits: centred as always",
                      {550, 650},
                      openbox_frame,
                      xga,
                      xga,
                      {{237, 59}, {550, 650}}},
        PlacementCase{
            "not framed yet: the same", {550, 650}, {}, xga, xga, {{237, 59}, {550, 650}}},
        // 1024×768 at scale factor 2: the frame's top was at y = -133.
        PlacementCase{"larger both ways: smaller, at the top left",
                      {550, 650},
                      {1, 10, 1, 3},
                      {0, 0, 512, 384},
                      {0, 0, 512, 384},
                      {{0, 0}, {510, 371}}},
        PlacementCase{"taller only: centred across, shorter, at the top",
                      {550, 650},
                      openbox_frame,
                      {0, 0, 1280, 600},
                      {0, 0, 1280, 600},
                      {{365, 0}, {550, 575}}},
        PlacementCase{"under a top panel: moved below it",
                      {550, 700},
                      openbox_frame,
                      xga,
                      {0, 40, 1024, 728},
                      {{237, 40}, {550, 700}}},
        PlacementCase{"over a bottom panel: moved above it",
                      {550, 680},
                      openbox_frame,
                      xga,
                      {0, 0, 1024, 720},
                      {{237, 15}, {550, 680}}},
        PlacementCase{"on a second screen: centred on that one",
                      {550, 650},
                      openbox_frame,
                      {1024, 0, 1280, 1024},
                      {1024, 0, 1280, 1024},
                      {{1389, 187}, {550, 650}}},
        PlacementCase{"a screen smaller than the frame: one pixel, never less",
                      {550, 650},
                      openbox_frame,
                      {0, 0, 10, 10},
                      {0, 0, 10, 10},
                      {{0, 0}, {8, 1}}},
        // A dialog over its window (centred on the window's 550×682 at 238, 63).
        PlacementCase{"a dialog: centred over its window",
                      {300, 120},
                      openbox_frame,
                      {238, 63, 550, 682},
                      xga,
                      {{363, 344}, {300, 120}}},
        // The file dialog at scale factor 2 on 1024×768 was 603×421 logical pixels.
        PlacementCase{"a dialog larger than the screen: smaller, on it",
                      {603, 421},
                      {1, 10, 1, 3},
                      {1, 10, 510, 371},
                      {0, 0, 512, 384},
                      {{0, 0}, {510, 371}}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Qt rounds a frame's margins to whole logical pixels; at scale factor 1.5 openbox's 20 and 5
// screen pixels above and below are 13.3 and 3.3, reported as 13 and 3, and a frame placed at
// the screen's bottom edge reached a screen pixel past it. Rounded up, the frame fits.
TEST(FrameMargins, AreRoundedUpAtAFractionalScale) {
    EXPECT_EQ(whole_frame({1, 20, 1, 5}, 1), QMargins(1, 20, 1, 5));
    EXPECT_EQ(whole_frame({1, 10, 1, 3}, 2), QMargins(1, 10, 1, 3));
    EXPECT_EQ(whole_frame({1, 13, 1, 3}, 1.5), QMargins(2, 14, 2, 4));
    EXPECT_EQ(whole_frame({}, 1.5), QMargins());

    // 1024×768 at 1.5 is 683×512 logical pixels; the window is taller than that.
    const qreal ratio = 1.5;
    const WindowPlacement placement = start_placement({550, 682}, whole_frame({1, 13, 1, 3}, ratio),
                                                      {0, 0, 683, 512}, {0, 0, 683, 512});
    const double frame_bottom_in_screen_pixels =
        placement.frame_position.y() * ratio + 20 + placement.size.height() * ratio + 5;
    EXPECT_LE(frame_bottom_in_screen_pixels, 768);
}

}  // namespace
