#include "Archives.h"
#include "transfer/VersionHistory.h"

#include <QTemporaryDir>
#include <QtTest>

#include <thread>

// The local history of replaced programs: whole versions or none, bounded by count and size,
// and two writers at once.
class TestVersionHistory : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    int serial_ = 0;

    QString archive_of(int bytes)
    {
        const QString path = dir_.filePath(QStringLiteral("archive-%1.zip").arg(++serial_));
        return write_file(path, QByteArray(bytes, 'z')) ? path : QString();
    }

    static VersionHistory::Meta meta(int second, const QString &note = {})
    {
        return {QDateTime(QDate(2026, 12, 17), QTime(8, 0, second), Qt::UTC), "plant", "engineer", "main.py", note};
    }

private slots:
    void bounded_by_count_and_size_data()
    {
        QTest::addColumn<int>("max_versions");
        QTest::addColumn<qint64>("max_bytes");
        QTest::addColumn<int>("bytes_each");
        QTest::addColumn<QStringList>("left");  // notes, newest first
        const qint64 unbounded = qint64(1) << 40;
        QTest::newRow("count") << 2 << unbounded << 100 << QStringList{"v4", "v3"};
        QTest::newRow("size") << 20 << qint64(2500) << 1000 << QStringList{"v4", "v3"};
        QTest::newRow("newest larger than the bound stays") << 20 << qint64(10) << 1000 << QStringList{"v4"};
        QTest::newRow("within both") << 20 << unbounded << 100 << QStringList{"v4", "v3", "v2", "v1"};
    }

    void bounded_by_count_and_size()
    {
        QFETCH(int, max_versions);
        QFETCH(qint64, max_bytes);
        QFETCH(int, bytes_each);
        QFETCH(QStringList, left);
        VersionHistory history(dir_.filePath(QStringLiteral("h-%1").arg(++serial_)));
        const VersionHistory::Limits limits{max_versions, max_bytes};
        for (int i = 1; i <= 4; ++i)
            QCOMPARE(history.keep(archive_of(bytes_each), "{}", meta(i, QStringLiteral("v%1").arg(i)), limits), QString());
        QStringList notes;
        for (const VersionHistory::Version &version : history.list())
            notes << version.meta.note;
        QCOMPARE(notes, left);
        const VersionHistory::Version newest = history.list().first();
        QCOMPARE(newest.meta.controller, QStringLiteral("plant"));
        QCOMPARE(newest.meta.time, meta(4).time);
        QCOMPARE(read_file(newest.folder + "/config.rsc"), QByteArray("{}"));
        QCOMPARE(QDir(history.root()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).filter(QRegularExpression("^\\.")),
                 QStringList());
    }

    void not_writable()
    {
        const QString file = dir_.filePath("a-file");
        QVERIFY(write_file(file, "x"));
        VersionHistory history(file + "/history");
        const QString error = history.keep(archive_of(10), {}, meta(1), {});
        QVERIFY(error.contains(file));
        QVERIFY(history.list().isEmpty());
    }

    void half_written_versions_are_not_listed()
    {
        VersionHistory history(dir_.filePath("partial"));
        QCOMPARE(history.keep(archive_of(10), {}, meta(1), {}), QString());
        QVERIFY(write_file(history.root() + "/.20261217-080002-000-dead/program.zip", "half"));
        QVERIFY(write_file(history.root() + "/20261217-080003-000-beef/program.zip", "no description"));
        QCOMPARE(history.list().size(), 1);
    }

    // Two writers at once, as two windows of the program would be: every version whole, the
    // bound kept.
    void two_writers()
    {
        const QString root = dir_.filePath("shared");
        const QString a = archive_of(5000);
        const QString b = archive_of(7000);
        QStringList errors;
        QMutex lock;
        const auto writer = [&](const QString &archive, const QString &who) {
            VersionHistory history(root);
            for (int i = 0; i < 15; ++i) {
                const QString error = history.keep(archive, {}, {QDateTime::currentDateTimeUtc(), who, who, {}, {}}, {12, qint64(1) << 30});
                if (!error.isEmpty()) {
                    QMutexLocker guard(&lock);
                    errors << error;
                }
            }
        };
        std::thread first(writer, a, QStringLiteral("a"));
        std::thread second(writer, b, QStringLiteral("b"));
        first.join();
        second.join();
        QCOMPARE(errors, QStringList());
        const QVector<VersionHistory::Version> versions = VersionHistory(root).list();
        QCOMPARE(versions.size(), 12);
        for (const VersionHistory::Version &version : versions)
            QCOMPARE(QFileInfo(version.folder + "/program.zip").size(), version.meta.controller == "a" ? 5000 : 7000);
    }
};

QTEST_GUILESS_MAIN(TestVersionHistory)
#include "tst_versionhistory.moc"
