#include "widgets/ScreenKeeper.h"

#include "widgets/WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

ScreenKeeper::ScreenKeeper(QObject *parent) : QObject(parent) {}

// The decoration the window manager adds. Known for a window that has been shown; for one
// about to be shown for the first time, a shown window of the program tells what to expect.
QMargins ScreenKeeper::frame_margins(const QWidget *window)
{
    if (const QWindow *handle = window->windowHandle(); handle && !handle->frameMargins().isNull())
        return handle->frameMargins();
    QList<const QWidget *> others;
    if (window->parentWidget())
        others << window->parentWidget()->window();
    others << QApplication::activeWindow();
    for (const QWidget *top : QApplication::topLevelWidgets())
        others << top;
    for (const QWidget *other : others) {
        if (other && other != window && other->isVisible() && other->windowHandle()
            && !other->windowHandle()->frameMargins().isNull())
            return other->windowHandle()->frameMargins();
    }
    return {};
}

QRect ScreenKeeper::frame_of(const QWidget *window)
{
    return window->geometry().marginsAdded(frame_margins(window));
}

QRect ScreenKeeper::area_for(const QWidget *window)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return {};
    QList<QRect> geometries;
    for (const QScreen *screen : screens)
        geometries << screen->geometry();
    // A window whose stored place is on no screen any more goes to its parent's screen.
    const QWidget *parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    QScreen *fallback = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const int index = WindowPlacement::screen_for(frame_of(window), geometries, std::max(0, int(screens.indexOf(fallback))));
    return screens[index]->availableGeometry();
}

void ScreenKeeper::keep_on_screen(QWidget *window)
{
    const QMargins margins = frame_margins(window);
    const QRect frame = window->geometry().marginsAdded(margins);
    const QRect fitted = WindowPlacement::fit(frame, area_for(window));
    if (fitted != frame)
        window->setGeometry(fitted.marginsRemoved(margins));
}

bool ScreenKeeper::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        const Qt::WindowType type = widget->windowType();
        if (widget->isWindow() && (type == Qt::Window || type == Qt::Dialog))
            keep_on_screen(widget);
    }
    return QObject::eventFilter(watched, event);
}
