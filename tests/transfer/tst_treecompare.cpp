/*
 * Tests what an upload changes. Two folder trees are compared file by file, binary files are told
 * from text, and unified diffs of text are checked. A ZIP downloaded from the controller is
 * unpacked under archive limits, and two versions of a wiring config are compared. lines_of
 * renders each comparison as one "name change" line per file, so a row's expectation is a plain
 * sorted list. fresh() hands every case its own folder under one temporary directory, so rows
 * never see each other's files.
 */
#include "Archives.h"
#include "transfer/DownloadedProgram.h"
#include "transfer/LumexaChange.h"
#include "transfer/TextDiff.h"
#include "transfer/TreeCompare.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using TreeCompare::Change;
using Files = QMap<QString, QByteArray>;
// One expected line of a comparison: "name change", "new <- old renamed".
using Lines = QStringList;

// Registers the file-map type for use as a QTest data column.
Q_DECLARE_METATYPE(Files)

namespace {

// Produces the words used in the expected Lines. The "?" after the switch covers any value outside
// the listed ones.
const char *change_name(Change change)
{
    switch (change) {
    case Change::Added: return "added";
    case Change::Changed: return "changed";
    case Change::Removed: return "removed";
    case Change::Kept: return "kept";
    case Change::Renamed: return "renamed";
    case Change::Unchanged: return "unchanged";
    }
    return "?";
}

// A renamed file becomes "new <- old renamed", and any other file "name change". The expectations
// are in name order, so compare must return files in that order.
Lines lines_of(const TreeCompare::Result &result)
{
    Lines lines;
    for (const TreeCompare::FileChange &file : result.files) {
        lines << (file.change == Change::Renamed ? QStringLiteral("%1 <- %2 %3").arg(file.name, file.old_name, change_name(file.change))
                                                 : QStringLiteral("%1 %2").arg(file.name, change_name(file.change)));
    }
    return lines;
}

// The root is created first, so an empty map still yields an existing, empty folder, as in
// "nothing on the controller". Returns false at the first failed write.
bool make_tree(const QString &root, const Files &files)
{
    QDir().mkpath(root);
    for (auto it = files.begin(); it != files.end(); ++it) {
        if (!write_file(root + QLatin1Char('/') + it.key(), it.value()))
            return false;
    }
    return true;
}

// Byte i is i * 7 cut to a char, which repeats every 256 bytes and includes a zero byte at i = 0.
// Only the last byte is replaced, so binary(300000, 'a') and binary(300000, 'b') differ in their
// final byte alone. size must be at least 1.
QByteArray binary(int size, char last)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = static_cast<char>(i * 7);
    data[size - 1] = last;
    return data;
}

}  // namespace

// What an upload changes: trees compared file by file, line diffs of text files, the
// controller's download unpacked under the archive rules, and the change of the wiring.
class TestTreeCompare : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Incremented before use, so the first folder asked for "before" is named "before-1".
    int serial_ = 0;

    QString fresh(const QString &what) { return dir_.filePath(QStringLiteral("%1-%2").arg(what).arg(++serial_)); }

private slots:
    // remove_others is passed as the comparison option. A rename is detected only when it is true
    // and the content is identical; when it is false, the old name shows as "kept". Both
    // "unchanged" and "kept" count as nothing changing.
    void compare_trees_data()
    {
        QTest::addColumn<Files>("before");
        QTest::addColumn<Files>("after");
        QTest::addColumn<bool>("remove_others");
        QTest::addColumn<Lines>("expected");
        QTest::addColumn<bool>("nothing_changes");

        const Files program{{"main.py", "print('hi')\n"}, {"lib/util.py", "x = 1\n"}};
        QTest::newRow("same files") << program << program << false << Lines{"lib/util.py unchanged", "main.py unchanged"} << true;
        QTest::newRow("nothing on the controller")
            << Files{} << program << false << Lines{"lib/util.py added", "main.py added"} << false;
        QTest::newRow("one byte changed, same size")
            << program << Files{{"main.py", "print('ho')\n"}, {"lib/util.py", "x = 1\n"}} << false
            << Lines{"lib/util.py unchanged", "main.py changed"} << false;
        QTest::newRow("grown by one byte")
            << program << Files{{"main.py", "print('hi')\n\n"}, {"lib/util.py", "x = 1\n"}} << false
            << Lines{"lib/util.py unchanged", "main.py changed"} << false;
        QTest::newRow("only on the controller, kept")
            << program << Files{{"main.py", "print('hi')\n"}} << false << Lines{"lib/util.py kept", "main.py unchanged"} << true;
        QTest::newRow("only on the controller, removed")
            << program << Files{{"main.py", "print('hi')\n"}} << true << Lines{"lib/util.py removed", "main.py unchanged"} << false;
        QTest::newRow("renamed, folder emptied first")
            << program << Files{{"main.py", "print('hi')\n"}, {"lib/tools.py", "x = 1\n"}} << true
            << Lines{"lib/tools.py <- lib/util.py renamed", "main.py unchanged"} << false;
        QTest::newRow("renamed, old name stays")
            << program << Files{{"main.py", "print('hi')\n"}, {"lib/tools.py", "x = 1\n"}} << false
            << Lines{"lib/tools.py added", "lib/util.py kept", "main.py unchanged"} << false;
        QTest::newRow("same size, other bytes: no rename")
            << program << Files{{"main.py", "print('hi')\n"}, {"lib/tools.py", "x = 2\n"}} << true
            << Lines{"lib/tools.py added", "lib/util.py removed", "main.py unchanged"} << false;
        // Empty files compare by content. "" against "" is unchanged, while "" becoming "x" or the
        // reverse is changed.
        QTest::newRow("empty files") << Files{{"a", ""}, {"b", ""}, {"c", "x"}} << Files{{"a", ""}, {"b", "x"}, {"c", ""}, {"d", ""}}
                                     << false << Lines{"a unchanged", "b changed", "c changed", "d added"} << false;
        QTest::newRow("binary, last byte") << Files{{"blob.bin", binary(300000, 'a')}} << Files{{"blob.bin", binary(300000, 'b')}}
                                           << false << Lines{"blob.bin changed"} << false;
        QTest::newRow("binary, same") << Files{{"blob.bin", binary(600000, 'a')}} << Files{{"blob.bin", binary(600000, 'a')}}
                                      << false << Lines{"blob.bin unchanged"} << true;
        // The names hold spaces, shell characters, a leading dash, a leading dot and non-Latin
        // characters. They must be carried through as they are and sorted by their own text.
        const Files odd{{"a b/ü ö.py", "1"}, {"#%&;'$(x)", "2"}, {"-rf", "3"}, {".hidden", "4"}, {"日本/語.txt", "5"}};
        Files odd_changed = odd;
        odd_changed["#%&;'$(x)"] = "9";
        QTest::newRow("odd names") << odd << odd_changed << false
                                   << Lines{"#%&;'$(x) changed", "-rf unchanged", ".hidden unchanged", "a b/ü ö.py unchanged",
                                            "日本/語.txt unchanged"}
                                   << false;
    }

    void compare_trees()
    {
        QFETCH(Files, before);
        QFETCH(Files, after);
        QFETCH(bool, remove_others);
        QFETCH(Lines, expected);
        QFETCH(bool, nothing_changes);
        const QString old_root = fresh("before");
        const QString new_root = fresh("after");
        QVERIFY(make_tree(old_root, before));
        QVERIFY(make_tree(new_root, after));

        const TreeCompare::Result result =
            TreeCompare::compare(TreeCompare::Tree::of_folder(old_root), TreeCompare::Tree::of_folder(new_root), {remove_others});
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(lines_of(result), expected);
        QCOMPARE(result.nothing_changes(), nothing_changes);
        for (const TreeCompare::FileChange &file : result.files) {
            // For a renamed file the old size is looked up under old_name, otherwise under name. A
            // size of -1 means the side has no such file, as for added or removed entries.
            QCOMPARE(file.old_size, before.contains(file.old_name.isEmpty() ? file.name : file.old_name)
                                        ? qint64(before.value(file.old_name.isEmpty() ? file.name : file.old_name).size())
                                        : qint64(-1));
            QCOMPARE(file.new_size, after.contains(file.name) ? qint64(after.value(file.name).size()) : qint64(-1));
        }
    }

    // A file gone between the walk and the comparison (a folder changed under our feet).
    void vanished_file_is_named()
    {
        const QString old_root = fresh("before");
        const QString new_root = fresh("after");
        QVERIFY(make_tree(old_root, {{"a.py", "1"}}));
        QVERIFY(make_tree(new_root, {{"a.py", "2"}, {"b.py", "3"}}));
        // The tree of the new folder is taken before b.py is deleted. compare then meets a listed
        // file that is gone and must fail with its name.
        const TreeCompare::Tree after = TreeCompare::Tree::of_folder(new_root);
        QVERIFY(QFile::remove(new_root + "/b.py"));
        const TreeCompare::Result result = TreeCompare::compare(TreeCompare::Tree::of_folder(old_root), after);
        QVERIFY(!result.ok);
        QVERIFY2(result.error.contains("b.py"), qPrintable(result.error));
    }

    void ten_thousand_files()
    {
        const QString old_root = fresh("before");
        const QString new_root = fresh("after");
        // 10000 files spread over 100 folders of 100 each. Only file 4321 differs, and new.py is
        // added, which makes 10001 entries: 9999 unchanged, 1 changed, 1 added.
        for (int i = 0; i < 10000; ++i) {
            const QString name = QStringLiteral("d%1/f%2.py").arg(i / 100).arg(i);
            const QByteArray data = QByteArray::number(i) + '\n';
            QVERIFY(write_file(old_root + '/' + name, data));
            QVERIFY(write_file(new_root + '/' + name, i == 4321 ? QByteArray("changed\n") : data));
        }
        QVERIFY(write_file(new_root + "/new.py", "n"));
        int asked = 0;
        const TreeCompare::Result result = TreeCompare::compare(TreeCompare::Tree::of_folder(old_root),
                                                                TreeCompare::Tree::of_folder(new_root), {}, [&] {
                                                                    ++asked;
                                                                    return false;
                                                                });
        QVERIFY(result.ok);
        QCOMPARE(result.files.size(), 10001);
        QCOMPARE(result.count(Change::Unchanged), 9999);
        QCOMPARE(result.count(Change::Added), 1);
        QCOMPARE(result.count(Change::Changed), 1);
        QVERIFY(asked >= 10000);  // the caller can stop it between files

        const TreeCompare::Result stopped = TreeCompare::compare(TreeCompare::Tree::of_folder(old_root),
                                                                 TreeCompare::Tree::of_folder(new_root), {}, [] { return true; });
        QVERIFY(!stopped.ok);
        QVERIFY(stopped.cancelled);
    }

    void binary_or_text_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("binary");
        QTest::newRow("python") << QByteArray("print('hi')\n") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("utf-8") << QByteArray("# Größe\n") << false;
        // A NUL byte or bytes that are not valid UTF-8, as in Latin-1 "\xf6\xdf", mark a file as
        // binary. Empty and valid UTF-8 files are text.
        QTest::newRow("zero byte") << QByteArray("ab\0cd", 5) << true;
        QTest::newRow("latin-1") << QByteArray("Gr\xf6\xdf" "e") << true;
        // 8191 'a' bytes followed by the two-byte "ä" put the first byte of "ä" at position 8192.
        // A character cut at the end of the probe must not count as binary.
        QTest::newRow("utf-8 cut at the probe's end") << QByteArray(8191, 'a') + QByteArray("\xc3\xa4") << false;
    }

    void binary_or_text()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, binary);
        const QString path = fresh("probe");
        QVERIFY(write_file(path, content));
        QCOMPARE(TreeCompare::looks_binary(path), binary);
    }

    void text_diff_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QString>("expected");
        const QByteArray ten = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n";
        QTest::newRow("same") << ten << ten << "";
        QTest::newRow("one line changed") << ten << QByteArray("1\n2\n3\n4\nfive\n6\n7\n8\n9\n10\n")
                                          << "@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n";
        QTest::newRow("added at the start") << QByteArray("a\nb\n") << QByteArray("new\na\nb\n") << "@@ -1,2 +1,3 @@\n+new\n a\n b\n";
        QTest::newRow("removed at the end") << QByteArray("a\nb\nc\n") << QByteArray("a\nb\n") << "@@ -1,3 +1,2 @@\n a\n b\n-c\n";
        QTest::newRow("two hunks") << ten + ten << QByteArray("x\n") + ten.mid(2) + ten.left(ten.size() - 3) + "y\n"
                                   << "@@ -1,4 +1,4 @@\n-1\n+x\n 2\n 3\n 4\n@@ -17,4 +17,4 @@\n 7\n 8\n 9\n-10\n+y\n";
        // A missing final line feed is shown by the marker line right after the old line it
        // belongs to.
        QTest::newRow("line feed added at the end") << QByteArray("a\nb") << QByteArray("a\nb\n")
                                                    << "@@ -1,2 +1,2 @@\n a\n-b\n\\ No line feed at the end of the file\n+b\n";
        // An empty side is shown as "0,0" in the hunk header.
        QTest::newRow("from nothing") << QByteArray() << QByteArray("a\n") << "@@ -0,0 +1,1 @@\n+a\n";
        QTest::newRow("to nothing") << QByteArray("a\n") << QByteArray() << "@@ -1,1 +0,0 @@\n-a\n";
        QTest::newRow("utf-8") << QByteArray("ä\n") << QByteArray("ö\n") << "@@ -1,1 +1,1 @@\n-ä\n+ö\n";
    }

    void text_diff()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(QString, expected);
        QCOMPARE(TextDiff::unified(before, after), expected);
    }

    // Far more differences than the search goes for: still a correct, if long, diff.
    void text_diff_beyond_the_search()
    {
        QByteArray before, after;
        for (int i = 0; i < 3000; ++i) {
            before += "old " + QByteArray::number(i) + '\n';
            after += "new " + QByteArray::number(i) + '\n';
        }
        // Every one of the 3000 lines differs. With 0 passed as the third argument, the result
        // must still be one hunk that removes all old lines and adds all new ones.
        const QString diff = TextDiff::unified(before, after, 0);
        QCOMPARE(diff.count(QRegularExpression("^-old", QRegularExpression::MultilineOption)), 3000);
        QCOMPARE(diff.count(QRegularExpression("^\\+new", QRegularExpression::MultilineOption)), 3000);
        QVERIFY(diff.startsWith("@@ -1,3000 +1,3000 @@\n"));
    }

    void downloaded_program_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("skipped");
        QTest::addColumn<QString>("error");
        QTest::newRow("program") << "thirty_zip" << QStringList{"prog/f00.py", "prog/f29.py"} << 0 << "";
        QTest::newRow("empty zip") << "empty_zip" << QStringList{} << 0 << "";
        QTest::newRow("names that leave the folder") << "evil_zip" << QStringList{"good.py", "link/through"} << 3 << "";
        QTest::newRow("damaged") << "lying_zip" << QStringList{} << 0 << "cannot be unpacked";
        QTest::newRow("no archive") << "plain" << QStringList{} << 0 << "no ZIP archive";
        QTest::newRow("larger than allowed") << "bomb_zip" << QStringList{} << 0 << "MiB";
    }

    void downloaded_program()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, files);
        QFETCH(int, skipped);
        QFETCH(QString, error);
        // Each row builds its own copy of the archive and reads it as raw bytes, as if it came
        // from the controller.
        const QString source = fresh(kind);
        QVERIFY(make_archive(kind, source));
        const QString outer = fresh("version");
        // The version folder "v" sits inside outer, so any file written beside it would show up in
        // outer's listing.
        const QString version = outer + "/v";
        QVERIFY(QDir().mkpath(version));

        ArchiveExtract::Limits limits;
        limits.max_total_bytes = 10 << 20;
        const DownloadedProgram::Result result = DownloadedProgram::unpack(read_file(source), version, limits);
        QCOMPARE(result.error.isEmpty(), error.isEmpty());
        QVERIFY2(result.error.contains(error), qPrintable(result.error));
        QCOMPARE(result.ok, error.isEmpty());
        QCOMPARE(result.skipped.size(), skipped);
        for (const QString &file : files)
            QVERIFY2(result.tree.files.contains(file), qPrintable(file));
        // Whatever came, nothing lies beside the version's own folder.
        QCOMPARE(tree_of(outer).filter(QRegularExpression("^(?!v(/|$))")), QStringList());
        // Every row, failed ones included, stores the downloaded bytes unchanged as program.zip in
        // the version folder.
        QCOMPARE(read_file(version + "/program.zip"), read_file(source));
    }

    void lumexa_change()
    {
        // PELLICON_SOURCE_DIR must be defined by the build so that the example wiring file can be
        // found.
        QFile plant(PELLICON_SOURCE_DIR "/examples/lumexa/plant.rsc");
        QVERIFY(plant.open(QIODevice::ReadOnly));
        const QByteArray before = plant.readAll();
        QJsonObject root = QJsonDocument::fromJson(before).object();
        QJsonArray devices = root["Devices"].toArray();
        QVERIFY(devices.size() >= 2);
        // The second device moves two bytes on, loses its first input and gains one; the last
        // device goes.
        QJsonObject moved = devices[1].toObject();
        const QString device_name = moved["name"].toString();
        // The second device is shifted by 2 and the first name in its inp "0" list is replaced by
        // "fresh_input". This yields one moved device, one added IO and one removed IO.
        moved["offset"] = moved["offset"].toInt() + 2;
        QJsonObject inputs = moved["inp"].toObject();
        const QString gone_io = inputs["0"].toArray()[0].toString();
        QJsonArray fresh_io = inputs["0"].toArray();
        fresh_io[0] = "fresh_input";
        inputs["0"] = fresh_io;
        moved["inp"] = inputs;
        devices[1] = moved;
        // The last device's name is taken before it is removed, so the check can look for its
        // DeviceRemoved item.
        const QString gone_device = devices.last().toObject()["name"].toString();
        devices.removeLast();
        root["Devices"] = devices;
        const QByteArray after = QJsonDocument(root).toJson();

        const LumexaChange::Config old_config = LumexaChange::read(before);
        const LumexaChange::Config new_config = LumexaChange::read(after);
        QVERIFY2(old_config.ok, qPrintable(old_config.error));
        QVERIFY2(new_config.ok, qPrintable(new_config.error));
        const QVector<LumexaChange::Item> items = LumexaChange::compare(old_config, new_config);
        // has looks for an item of the given kind and name anywhere in the result, without
        // depending on order or count.
        const auto has = [&](LumexaChange::Kind kind, const QString &name) {
            return std::any_of(items.begin(), items.end(), [&](const LumexaChange::Item &item) {
                return item.kind == kind && item.name == name;
            });
        };
        QVERIFY(has(LumexaChange::Kind::DeviceMoved, device_name));
        QVERIFY(has(LumexaChange::Kind::DeviceRemoved, gone_device));
        QVERIFY(has(LumexaChange::Kind::IoAdded, "fresh_input"));
        QVERIFY(has(LumexaChange::Kind::IoRemoved, gone_io));
        const auto shifted = std::find_if(items.begin(), items.end(), [](const LumexaChange::Item &item) {
            return item.kind == LumexaChange::Kind::IoMoved;
        });
        QVERIFY(shifted != items.end());  // the device's other IOs moved with it
        // The moved IO must report different positions before and after.
        QVERIFY(shifted->before != shifted->after);

        // Reading the same bytes again must give no items at all.
        QVERIFY(LumexaChange::compare(old_config, LumexaChange::read(before)).isEmpty());
        const LumexaChange::Config broken = LumexaChange::read("{\"Devices\": [");
        QVERIFY(!broken.ok);
        QVERIFY(!broken.error.isEmpty());
        // Cut-off JSON fails with an error message, while empty input reads as a valid config.
        QVERIFY(LumexaChange::read("").ok);
    }
};

QTEST_GUILESS_MAIN(TestTreeCompare)
#include "tst_treecompare.moc"
