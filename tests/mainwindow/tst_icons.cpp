#include <QDirIterator>
#include <QIcon>
#include <QRegularExpression>
#include <QPixmap>
#include <QtTest>

// Every icon resource of the program resolves and is readable by Qt's own ico reader, in each
// of the sizes drawn.
class TestIcons : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Q_INIT_RESOURCE(resources); }

    // Every icon the program ships, as its resource file lists it.
    void icon_resources_load_data()
    {
        QTest::addColumn<QString>("path");
        QDirIterator it(QStringLiteral(":/"), {QStringLiteral("*.ico")}, QDir::Files, QDirIterator::Subdirectories);
        int count = 0;
        while (it.hasNext()) {
            const QString path = it.next();
            QTest::newRow(qPrintable(path)) << path;
            ++count;
        }
        QVERIFY2(count > 0, "no icons in the resources");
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

    // Every icon that a form or the code names is in the resources.
    void named_icons_exist()
    {
        static const QRegularExpression named(QStringLiteral(":/[a-z]+/ico/[A-Za-z0-9._-]+\\.ico"));
        QStringList missing;
        int found = 0;
        QDirIterator it(QStringLiteral(PELLICON_SOURCE_DIR), {QStringLiteral("*.ui"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (file.contains(QStringLiteral("/tests/")) || file.contains(QStringLiteral("/build")))
                continue;
            QFile source(file);
            QVERIFY(source.open(QIODevice::ReadOnly));
            auto matches = named.globalMatch(QString::fromUtf8(source.readAll()));
            while (matches.hasNext()) {
                const QString path = matches.next().captured();
                ++found;
                if (!QFile::exists(path))
                    missing << file + QStringLiteral(": ") + path;
            }
        }
        QVERIFY(found > 0);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestIcons)
#include "tst_icons.moc"
