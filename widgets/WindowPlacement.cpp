#include "widgets/WindowPlacement.h"

#include <algorithm>

namespace WindowPlacement {

QRect fit(const QRect &frame, const QRect &area)
{
    if (area.isEmpty())
        return frame;
    const int width = std::min(frame.width(), area.width());
    const int height = std::min(frame.height(), area.height());
    const int x = std::clamp(frame.x(), area.left(), area.left() + area.width() - width);
    const int y = std::clamp(frame.y(), area.top(), area.top() + area.height() - height);
    return {x, y, width, height};
}

int screen_for(const QRect &frame, const QList<QRect> &screens, int fallback)
{
    int best = fallback;
    qint64 best_overlap = 0;
    for (int i = 0; i < screens.size(); ++i) {
        const QRect common = screens[i].intersected(frame);
        const qint64 overlap = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        if (overlap > best_overlap) {
            best_overlap = overlap;
            best = i;
        }
    }
    return best;
}

QRect cascade(const QSize &size, const QRect &anchor, int keep_clear, int index, const QRect &area)
{
    const QSize fitted(std::min(size.width(), area.width()), std::min(size.height(), area.height()));
    // How many steps fit before the windows would run past the bottom; then they start again.
    const int room = area.height() - fitted.height() - std::max(0, anchor.top() - area.top());
    const int steps = std::max(1, room / CASCADE_STEP + 1);
    const int step = index % steps;
    const int shift = step * CASCADE_STEP;
    const int y = anchor.top() + shift;

    const int right_x = anchor.right() + 1 + GAP + shift;
    if (right_x + fitted.width() <= area.left() + area.width())
        return fit({QPoint(right_x, y), fitted}, area);
    const int left_x = anchor.left() - GAP - fitted.width() - shift;
    if (left_x >= area.left())
        return fit({QPoint(left_x, y), fitted}, area);
    // No room beside it: over the main window, but its menu stays in sight; a window too tall
    // for the room below the menu is made shorter rather than moved up over it.
    const int top = anchor.top() + keep_clear + shift;
    const int height = std::min(fitted.height(), area.top() + area.height() - top);
    if (height < MIN_HEIGHT)  // a main window at the very bottom: a usable window comes first
        return fit({QPoint(anchor.left() + shift, top), fitted}, area);
    return fit({QPoint(anchor.left() + shift, top), QSize(fitted.width(), height)}, area);
}

}  // namespace WindowPlacement
