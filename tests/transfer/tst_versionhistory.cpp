/*
 * Tests VersionHistory, which keeps each replaced program as a version folder holding its archive,
 * configuration and a description. `keep` stores one version and trims the history by count and
 * total size. `list` returns the versions newest first, and `set_note` rewrites a note in place.
 * VersionCompare then unpacks kept versions into a work folder and compares them with each other
 * or with a folder. Each test picks its own history root through `serial_`, so tests never see
 * each other's versions.
 */
#include "Archives.h"
#include "transfer/VersionCompare.h"
#include "transfer/VersionHistory.h"

#include <QTemporaryDir>
#include <QtTest>

#include <thread>

// The local history of replaced programs: whole versions or none, bounded by count and size,
// and two writers at once.
class TestVersionHistory : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Shared by `archive_of` and the per-test history roots, so every archive path and every root
    // name is distinct.
    int serial_ = 0;

    // Writes `bytes` copies of 'z' rather than a real archive, and the tests expect `keep` to
    // accept them. A failed write returns an empty path.
    QString archive_of(int bytes)
    {
        const QString path = dir_.filePath(QStringLiteral("archive-%1.zip").arg(++serial_));
        return write_file(path, QByteArray(bytes, 'z')) ? path : QString();
    }

    // Only the second varies, so versions made with 1 to 4 sort in that order. Meta's time,
    // controller and note fields are checked later against these values.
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
        // 1 << 40 bytes, 1 TiB, far above anything these tests write.
        const qint64 unbounded = qint64(1) << 40;
        QTest::newRow("count") << 2 << unbounded << 100 << QStringList{"v4", "v3"};
        // Four versions of about 1000 bytes each against a 2500-byte bound: two fit (about 2000
        // bytes) and a third would make about 3000, so only v4 and v3 stay.
        QTest::newRow("size") << 20 << qint64(2500) << 1000 << QStringList{"v4", "v3"};
        // A single version already exceeds the 10-byte bound, yet the newest one is kept rather
        // than leaving the history empty.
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
        // No dot-prefixed folder may remain in the root. That is the form given to the
        // half-written version in `half_written_versions_are_not_listed`.
        QCOMPARE(QDir(history.root()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).filter(QRegularExpression("^\\.")),
                 QStringList());
    }

    void not_writable()
    {
        const QString file = dir_.filePath("a-file");
        QVERIFY(write_file(file, "x"));
        // The root lies below an ordinary file, so no folder can be made there. The error must
        // name that file, and nothing may be listed.
        VersionHistory history(file + "/history");
        const QString error = history.keep(archive_of(10), {}, meta(1), {});
        QVERIFY(error.contains(file));
        QVERIFY(history.list().isEmpty());
    }

    void half_written_versions_are_not_listed()
    {
        VersionHistory history(dir_.filePath("partial"));
        QCOMPARE(history.keep(archive_of(10), {}, meta(1), {}), QString());
        // A dot-prefixed folder with an archive and a visible folder holding only an archive are
        // both left out of `list`. Only the version made by `keep` counts.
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
        // Each thread uses its own VersionHistory object on the same root, the way two separate
        // windows would. `errors` is only appended under the mutex, since QStringList is not
        // thread-safe.
        const auto writer = [&](const QString &archive, const QString &who) {
            VersionHistory history(root);
            for (int i = 0; i < 15; ++i) {
                // The bound is 12 versions and 1 GiB, so with 30 keeps in all, the count bound
                // alone does the trimming. The controller field records the writer, which is used
                // for the check below.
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
        // Exactly 12 versions must remain, and each archive's size must match its writer (5000 for
        // "a", 7000 for "b"). An archive mixed from the two writers, or cut short, would fail that
        // check.
        QCOMPARE(versions.size(), 12);
        for (const VersionHistory::Version &version : versions)
            QCOMPARE(QFileInfo(version.folder + "/program.zip").size(), version.meta.controller == "a" ? 5000 : 7000);
    }

    // A note changes in place; a folder that is no version of this history is refused.
    void note_edited()
    {
        VersionHistory history(dir_.filePath(QStringLiteral("h-%1").arg(++serial_)));
        QCOMPARE(history.keep(archive_of(10), {}, meta(1, "first"), {}), QString());
        const VersionHistory::Version version = history.list().first();
        // The note text is stored as given, markup included. The other Meta fields must stay
        // untouched.
        QCOMPARE(history.set_note(version.folder, QStringLiteral("line 2 <b>ready</b>")), QString());
        QCOMPARE(history.list().first().meta.note, QStringLiteral("line 2 <b>ready</b>"));
        QCOMPARE(history.list().first().meta.controller, QStringLiteral("plant"));

        QTemporaryDir other;
        QVERIFY(write_file(other.filePath("version.json"), R"({"note": "elsewhere"})"));
        // A folder outside the history is refused even though it holds a version.json, and so is a
        // path that climbs out of the root through "..". The outside file keeps its original text.
        QVERIFY(!history.set_note(other.path(), QStringLiteral("x")).isEmpty());
        QVERIFY(!history.set_note(history.root() + "/../" + QFileInfo(other.path()).fileName(), QStringLiteral("x")).isEmpty());
        QCOMPARE(read_file(other.filePath("version.json")), QByteArray(R"({"note": "elsewhere"})"));
    }

    // Versions compared whole: what only the older has is removed; a damaged or missing archive
    // is an error, not a comparison.
    void versions_compared()
    {
        VersionHistory history(dir_.filePath(QStringLiteral("h-%1").arg(++serial_)));
        const QString older = dir_.filePath(QStringLiteral("older.zip"));
        const QString newer = dir_.filePath(QStringLiteral("newer.zip"));
        QVERIFY(make_archive(QStringLiteral("one_folder"), older));
        QVERIFY(make_archive(QStringLiteral("utf8_zip"), newer));
        QCOMPARE(history.keep(older, {}, meta(1, "older"), {}), QString());
        QCOMPARE(history.keep(newer, {}, meta(2, "newer"), {}), QString());
        const QVector<VersionHistory::Version> versions = history.list();
        QTemporaryDir work;
        // `list` is newest first, so `versions[1]` is the older archive and `versions[0]` the
        // newer.
        const VersionCompare::Result result = VersionCompare::versions(versions[1], versions[0], work.path());
        QVERIFY2(result.ok, qPrintable(result.error));
        QStringList changes;
        for (const TreeCompare::FileChange &file : result.files.files)
            changes << file.name + QLatin1Char('=') + QString::number(int(file.change));
        // Whole trees, no root rule: the top folder is part of the names.
        QCOMPARE(changes, QStringList({"prog/Müller.py=" + QString::number(int(TreeCompare::Change::Added)),
                                       "prog/a=" + QString::number(int(TreeCompare::Change::Removed)),
                                       "prog/sub/b=" + QString::number(int(TreeCompare::Change::Removed))}));

        // Beside a folder, the upload's root rule applies to the folder.
        QTemporaryDir folder;
        QVERIFY(write_file(folder.filePath("prog/a"), "A"));
        QVERIFY(write_file(folder.filePath("prog/sub/b"), "changed"));
        QTemporaryDir work2;
        // Compares the older version with a folder of the same file names, where prog/a keeps its
        // bytes and prog/sub/b gets new ones.
        const VersionCompare::Result beside = VersionCompare::version_and_folder(versions[1], folder.path(), work2.path());
        QVERIFY2(beside.ok, qPrintable(beside.error));
        QCOMPARE(beside.files.count(TreeCompare::Change::Renamed), 1);  // prog/a is a now
        QCOMPARE(beside.files.count(TreeCompare::Change::Removed), 1);  // prog/sub/b
        QCOMPARE(beside.files.count(TreeCompare::Change::Added), 1);    // sub/b, other bytes

        // Overwrites the newer version's archive with bytes that cannot be unpacked. The
        // comparison must then fail instead of reporting changes.
        QVERIFY(write_file(VersionHistory::archive_of(versions[0]), "PK\x03\x04 damaged"));
        QTemporaryDir work3;
        QVERIFY(!VersionCompare::versions(versions[1], versions[0], work3.path()).ok);
        QVERIFY(QFile::remove(VersionHistory::archive_of(versions[1])));
        QTemporaryDir work4;
        const VersionCompare::Result missing = VersionCompare::versions(versions[1], versions[0], work4.path());
        QVERIFY(!missing.ok);
        QVERIFY(!missing.error.isEmpty());
        QTemporaryDir work5;
        // A folder path that does not exist also makes the comparison fail.
        QVERIFY(!VersionCompare::version_and_folder(versions[0], folder.filePath("none"), work5.path()).ok);
    }
};

// Runs the tests with a console application object, without a GUI.
QTEST_GUILESS_MAIN(TestVersionHistory)
#include "tst_versionhistory.moc"
