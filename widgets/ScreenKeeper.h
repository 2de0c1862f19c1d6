// Keeps the program's windows and dialogs wholly on the usable area of their screen whenever
// they are shown (the area leaves out panels and docks): a stored geometry from a larger or a
// removed screen, or a window centred over a parent near the screen's edge, is moved in and, if
// it must be, made smaller. Installed once on the application by the main window.
#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>

class QWidget;

class ScreenKeeper final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(ScreenKeeper)

public:
    explicit ScreenKeeper(QObject *parent = nullptr);

    // Moves `window` (and shrinks it where needed) into the usable area of its screen now.
    static void keep_on_screen(QWidget *window);
    // Its frame (with title bar and borders, as far as known) and the usable area of its screen.
    static QRect frame_of(const QWidget *window);
    static QMargins frame_margins(const QWidget *window);
    static QRect area_for(const QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
