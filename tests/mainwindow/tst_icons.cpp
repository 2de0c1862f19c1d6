#include <QIcon>
#include <QPixmap>
#include <QtTest>

// Every icon resource of the program resolves and is readable by Qt's own ico reader, in each
// of the sizes drawn.
class TestIcons : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Q_INIT_RESOURCE(resources); }

    void icon_resources_load_data()
    {
        QTest::addColumn<QString>("path");
        for (const char *path :
             {":/main/ico/brisbel.ico", ":/main/ico/cpu.ico", ":/main/ico/folder.ico", ":/file/ico/autostart.ico",
              ":/file/ico/file-else.ico", ":/file/ico/file-python.ico", ":/action/ico/system-run.ico",
              ":/action/ico/process-stop.ico", ":/action/ico/view-refresh.ico",
              ":/action/ico/applications-utilities.ico", ":/action/ico/edit-find.ico", ":/action/ico/arrow-up.ico",
              ":/action/ico/arrow-down.ico", ":/action/ico/edit-add.ico", ":/action/ico/edit-delete-6.ico",
              ":/action/ico/folder-open.ico", ":/action/ico/arrow-left.ico", ":/action/ico/arrow-right.ico",
              ":/action/ico/edit-delete.ico", ":/action/ico/refresh.ico", ":/action/ico/reload.ico",
              ":/action/ico/system-search.ico"})
            QTest::newRow(path) << QString::fromLatin1(path);
    }

    void icon_resources_load()
    {
        QFETCH(QString, path);
        QVERIFY(QFile::exists(path));
        QVERIFY(!QPixmap(path).isNull());
        const QIcon icon(path);
        QVERIFY(!icon.isNull());
        QList<QSize> sizes = icon.availableSizes();
        std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
        QCOMPARE(sizes, (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}}));
        // Drawn, not blank: the middle-sized frame has opaque pixels.
        const QImage image = icon.pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32);
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                opaque += qAlpha(image.pixel(x, y)) > 128;
        QVERIFY2(opaque > 40, qPrintable(QStringLiteral("%1 opaque pixels").arg(opaque)));
    }
};

QTEST_MAIN(TestIcons)
#include "tst_icons.moc"
