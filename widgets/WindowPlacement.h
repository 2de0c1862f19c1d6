// Where windows go on the screen, as plain rectangle arithmetic that tests can drive without a
// window: a window opens wholly inside the usable area of the screen it belongs to, also with a
// geometry stored on a larger or a since removed screen, and new IO windows cascade beside the
// main window instead of over its menu bar. Rectangles are frames (a window with its title bar).
#pragma once

#include <QList>
#include <QRect>

namespace WindowPlacement {

// Offset between cascaded windows.
constexpr int CASCADE_STEP = 28;
// Gap between the main window and the windows placed beside it.
constexpr int GAP = 8;
// A window placed below the main window's menu is made no shorter than this.
constexpr int MIN_HEIGHT = 120;

// `frame` moved, and shrunk where it is larger than `area`, so that it lies wholly inside `area`.
QRect fit(const QRect &frame, const QRect &area);

// The index in `screens` of the screen a window with `frame` belongs to: the one it overlaps
// most, else (a geometry from a screen that is gone) `fallback`.
int screen_for(const QRect &frame, const QList<QRect> &screens, int fallback);

// The frame of the `index`-th (from 0) new window of `size` beside the window `anchor`: to its
// right, else to its left, else over it but below its first `keep_clear` pixels (title and menu
// bar); each next window a step lower and further out, starting again at the top when the steps
// reach the bottom. Always inside `area`.
QRect cascade(const QSize &size, const QRect &anchor, int keep_clear, int index, const QRect &area);

}  // namespace WindowPlacement
