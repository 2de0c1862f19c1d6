#include "widgets/ScreenKeeper.h"
#include "widgets/WindowPlacement.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QtTest>

using namespace WindowPlacement;

// Where windows open: the arithmetic as tables, then the keeper on the offscreen screen.
class TestWindowPlacement : public QObject {
    Q_OBJECT

    static const QRect &area()
    {
        static const QRect a(0, 30, 1280, 970);  // a 1280 x 1000 screen with a 30 px panel on top
        return a;
    }

private slots:
    void fit_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("fitted");
        QTest::newRow("inside stays") << QRect(100, 100, 400, 300) << QRect(100, 100, 400, 300);
        // The trend window seen at y 415 with 600 px on a 1000 px screen.
        QTest::newRow("past the bottom moves up") << QRect(200, 415, 800, 600) << QRect(200, 400, 800, 600);
        QTest::newRow("under the panel moves down") << QRect(10, 0, 300, 200) << QRect(10, 30, 300, 200);
        QTest::newRow("past the right moves left") << QRect(1200, 100, 300, 200) << QRect(980, 100, 300, 200);
        QTest::newRow("left of the screen") << QRect(-500, 100, 300, 200) << QRect(0, 100, 300, 200);
        // A geometry stored on a larger screen is made smaller.
        QTest::newRow("taller than the area") << QRect(0, 0, 800, 1400) << QRect(0, 30, 800, 970);
        QTest::newRow("larger both ways") << QRect(-100, -100, 2560, 1440) << QRect(0, 30, 1280, 970);
        // A geometry from a screen that is gone, far to the right.
        QTest::newRow("removed screen") << QRect(3000, 200, 600, 400) << QRect(680, 200, 600, 400);
    }

    void fit()
    {
        QFETCH(QRect, frame);
        QFETCH(QRect, fitted);
        QCOMPARE(WindowPlacement::fit(frame, area()), fitted);
        QVERIFY(area().contains(WindowPlacement::fit(frame, area())));
    }

    void screen_for_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<int>("screen");
        QTest::newRow("on the first") << QRect(100, 100, 300, 200) << 0;
        QTest::newRow("on the second") << QRect(2000, 100, 300, 200) << 1;
        QTest::newRow("mostly on the second") << QRect(1800, 100, 400, 200) << 1;
        QTest::newRow("mostly on the first") << QRect(1600, 100, 400, 200) << 0;
        QTest::newRow("on none: the fallback") << QRect(5000, 100, 300, 200) << 1;
    }

    void screen_for()
    {
        QFETCH(QRect, frame);
        QFETCH(int, screen);
        const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
        QCOMPARE(WindowPlacement::screen_for(frame, screens, 1), screen);
    }

    void cascade_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<int>("index");
        QTest::addColumn<QRect>("placed");
        const QRect left_main(20, 60, 386, 594);
        QTest::newRow("first, right of the main window") << left_main << 0 << QRect(414, 60, 400, 300);
        QTest::newRow("second, a step further") << left_main << 1 << QRect(414 + CASCADE_STEP, 60 + CASCADE_STEP, 400, 300);
        const QRect right_main(860, 60, 386, 594);
        QTest::newRow("no room right: left of it") << right_main << 0 << QRect(860 - GAP - 400, 60, 400, 300);
        // The steps start again at the top before they would leave the screen.
        QTest::newRow("wraps before the bottom") << left_main << 25 << QRect(414 + 2 * CASCADE_STEP, 60 + 2 * CASCADE_STEP, 400, 300);
        // A main window as wide as the screen: over it, below its title and menu bar.
        const QRect wide_main(0, 30, 1280, 600);
        QTest::newRow("no room beside it") << wide_main << 0 << QRect(0, 30 + 50, 400, 300);
        // Too tall for the room below the menu: shorter, the menu still free.
        const QRect low_main(0, 700, 1280, 300);
        QTest::newRow("no room, low main window") << low_main << 0 << QRect(0, 750, 400, 250);
    }

    void cascade()
    {
        QFETCH(QRect, anchor);
        QFETCH(int, index);
        QFETCH(QRect, placed);
        const QRect got = WindowPlacement::cascade(QSize(400, 300), anchor, 50, index, area());
        QCOMPARE(got, placed);
        QVERIFY(area().contains(got));
        // A window beside the main window never covers it, one over it never its menu.
        if (anchor.width() < area().width() / 2)
            QVERIFY(!got.intersects(anchor));
        else
            QVERIFY(!got.intersects(QRect(anchor.topLeft(), QSize(anchor.width(), 50))));
    }

    // Every window shown lies inside the usable area of the screen, whatever it asked for.
    void keeper_keeps_shown_windows_on_screen_data()
    {
        QTest::addColumn<QRect>("asked");
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QTest::newRow("past the bottom right") << QRect(screen.right() - 100, screen.bottom() - 50, 400, 300);
        QTest::newRow("larger than the screen") << QRect(0, 0, screen.width() + 300, screen.height() + 200);
        QTest::newRow("on a removed screen") << QRect(screen.width() * 3, 100, 300, 200);
    }

    void keeper_keeps_shown_windows_on_screen()
    {
        QFETCH(QRect, asked);
        ScreenKeeper keeper;
        qApp->installEventFilter(&keeper);
        QDialog dialog;
        dialog.setGeometry(asked);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY2(QGuiApplication::primaryScreen()->availableGeometry().contains(dialog.frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(dialog.x()).arg(dialog.y()).arg(dialog.width()).arg(dialog.height())));
        qApp->removeEventFilter(&keeper);
    }
};

QTEST_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
