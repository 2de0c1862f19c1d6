#include "Archives.h"
#include "transfer/ArchiveExtract.h"
#include "transfer/Gzip.h"
#include "transfer/LocalScan.h"
#include "transfer/TransferNames.h"
#include "transfer/UploadRoot.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

#include <zlib.h>

using ArchiveExtract::Format;

Q_DECLARE_METATYPE(QList<TopEntry>)

// The parts of the transfer area without widgets: archives written by Python unpacked into a
// folder that nothing escapes, the upload root, the name checks, gzip against Python's gzip,
// and the local walk with its limit.
class TestTransferData : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString archive(const QString &kind)
    {
        const QString path = dir_.filePath(kind);
        if (!QFile::exists(path) && !make_archive(kind, path))
            return {};
        return path;
    }

private slots:
    void root_rule_data()
    {
        QTest::addColumn<QList<TopEntry>>("top");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("config");
        using L = QList<TopEntry>;
        const QString rsc = QStringLiteral("config.rsc");
        QTest::newRow("one folder") << L{{"prog", true}} << "prog" << "";
        QTest::newRow("folder and rsc") << L{{"prog", true}, {rsc, false}} << "prog" << rsc;
        QTest::newRow("rsc and folder") << L{{rsc, false}, {"prog", true}} << "prog" << rsc;
        QTest::newRow("rsc anywhere in the name") << L{{"prog", true}, {"a.rsc.bak", false}} << "prog" << "a.rsc.bak";
        QTest::newRow("folder and other file") << L{{"prog", true}, {"readme", false}} << "" << "";
        QTest::newRow("two folders") << L{{"a", true}, {"b.rsc", true}} << "" << "";
        QTest::newRow("one file") << L{{"a.py", false}} << "" << "";
        QTest::newRow("files and rsc") << L{{"a.py", false}, {"b.py", false}, {rsc, false}} << "" << "";
        QTest::newRow("nothing") << L{} << "" << "";
        QTest::newRow("folder, rsc and more") << L{{"p", true}, {rsc, false}, {"x", false}} << "" << "";
    }

    void root_rule()
    {
        QFETCH(QList<TopEntry>, top);
        QFETCH(QString, folder);
        QFETCH(QString, config);
        const UploadRoot root = choose_upload_root(top);
        QCOMPARE(root.folder, folder);
        QCOMPARE(root.config_file, config);
    }

    void name_checks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        QTest::newRow("plain") << "program.py" << true;
        QTest::newRow("nested") << "lib/sub/x.py" << true;
        QTest::newRow("dots in a name") << "a..b/..c" << true;
        QTest::newRow("dot") << "./x" << true;
        QTest::newRow("only dots") << "./." << false;
        QTest::newRow("parent") << "../x" << false;
        QTest::newRow("parent inside") << "a/../../x" << false;
        QTest::newRow("parent at the end") << "a/.." << false;
        QTest::newRow("absolute") << "/etc/x" << false;
        QTest::newRow("backslash parent") << "a\\..\\x" << false;
        QTest::newRow("backslash absolute") << "\\x" << false;
        QTest::newRow("drive") << "C:x" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("nul") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << false;
    }

    void name_checks()
    {
        QFETCH(QString, name);
        QFETCH(bool, safe);
        QCOMPARE(TransferNames::is_safe_relative_name(name), safe);
        const QString target = TransferNames::local_target(QStringLiteral("/home/dev/plc"), name);
        QCOMPARE(!target.isEmpty(), safe);
        if (safe)
            QVERIFY2(target.startsWith(QStringLiteral("/home/dev/plc/")), qPrintable(target));
    }

    void filelist_duplicates_are_shown_once()
    {
        QCOMPARE(TransferNames::sorted_unique({"b", "a/x", "b", "a"}), QStringList({"a", "a/x", "b"}));
    }

    // Python's gzip reads what we write, and we read what it writes, several members included.
    void gzip_with_python()
    {
        QByteArray data;
        for (int i = 0; i < 5000; ++i)
            data += QByteArray::number(i * 7919) + ' ';
        const QString ours = dir_.filePath(QStringLiteral("ours.gz"));
        QVERIFY(write_file(ours, Gzip::compress(data)));
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"), QStringLiteral("import gzip,sys; d=gzip.open(sys.argv[1]).read(); "
                                                      "sys.stdout.buffer.write(gzip.compress(d[:100]) + gzip.compress(d[100:]))"),
                 ours});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        const std::optional<QByteArray> back = Gzip::decompress(p.readAllStandardOutput(), 1 << 20);
        QVERIFY(back);
        QCOMPARE(*back, data);
        QCOMPARE(*Gzip::decompress(Gzip::compress({}), 10), QByteArray());
    }

    void gzip_bad_input()
    {
        const QByteArray good = Gzip::compress(QByteArray(100000, 'x'));
        QVERIFY(!Gzip::decompress(good.left(good.size() / 2), 1 << 20));  // truncated
        QVERIFY(!Gzip::decompress("not gzip at all", 1 << 20));
        QVERIFY(!Gzip::decompress({}, 1 << 20));
        QVERIFY(!Gzip::decompress(good, 99999));  // one byte over the limit
        QVERIFY(Gzip::decompress(good, 100000));
    }

    void tar_in_every_compression_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"tgz", "tbz2", "txz", "tar"})
            QTest::newRow(kind) << kind;
    }

    void tar_in_every_compression()
    {
        QFETCH(QString, kind);
        const QString path = archive(kind);
        QVERIFY(!path.isEmpty());
        QVERIFY(ArchiveExtract::is_archive(path, Format::Tar));
        QVERIFY(!ArchiveExtract::is_archive(path, Format::Zip));
        QTemporaryDir out;
        const ArchiveExtract::Result r = ArchiveExtract::extract(path, Format::Tar, out.path());
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.skipped, QStringList());
        QCOMPARE(tree_of(out.path()), QStringList({"config.rsc", "prog", "prog/lib", "prog/lib/helper.py", "prog/program.py"}));
        QCOMPARE(read_file(out.filePath("prog/program.py")), QByteArray("print('hello')\n"));
        const UploadRoot root = choose_upload_root(top_entries(out.path()));
        QCOMPARE(root, (UploadRoot{"prog", "config.rsc"}));
    }

    void not_archives()
    {
        QVERIFY(!ArchiveExtract::is_archive(archive("plain"), Format::Zip));
        QVERIFY(!ArchiveExtract::is_archive(archive("plain"), Format::Tar));
        QVERIFY(!ArchiveExtract::is_archive(archive("one_folder"), Format::Tar));
        QVERIFY(!ArchiveExtract::is_archive(dir_.filePath("missing"), Format::Zip));
        QVERIFY(ArchiveExtract::is_archive(archive("empty_zip"), Format::Zip));
    }

    // "../evil", "/abs/x", a link to /etc and a file written through it, a hard link to
    // /etc/passwd, a device and a FIFO: nothing lands outside, and each is named.
    void nothing_escapes_the_folder_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("format");
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QStringList>("skipped");
        QTest::newRow("zip") << "evil_zip" << int(Format::Zip) << QStringList{"good.py", "link", "link/through"}
                             << QStringList{"../evil", "/abs/x", "link (symbolic link)"};
        QTest::newRow("tar") << "evil_tar" << int(Format::Tar) << QStringList{"good.py"}
                             << QStringList{"a/../../evil", "hard (hard link)", "dev (special file)", "fifo (special file)"};
    }

    void nothing_escapes_the_folder()
    {
        QFETCH(QString, kind);
        QFETCH(int, format);
        QFETCH(QStringList, tree);
        QFETCH(QStringList, skipped);
        // The unpack folder sits one level down, so that "../evil" would land in a folder we see.
        QTemporaryDir outer;
        const QString target = outer.filePath(QStringLiteral("unpack"));
        QVERIFY(QDir().mkpath(target));
        const ArchiveExtract::Result r = ArchiveExtract::extract(archive(kind), Format(format), target);
        QVERIFY2(r.ok, qPrintable(r.error));
        QStringList expected{"unpack"};
        for (const QString &t : tree)
            expected << "unpack/" + t;
        QCOMPARE(tree_of(outer.path()), expected);
        QVERIFY(QFileInfo(target + "/link").isDir() || !QFileInfo(target + "/link").exists());
        QVERIFY(!QFileInfo(target + "/link").isSymLink());
        QVERIFY(!QFile::exists(QStringLiteral("/etc/through")));
        QCOMPARE(r.skipped.size(), skipped.size());
        for (const QString &s : skipped)
            QVERIFY2(r.skipped.join('|').contains(s), qPrintable(r.skipped.join('|')));
    }

    void refused_archives_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("error");
        QTest::newRow("truncated") << "truncated" << int(Format::Tar) << "damaged";
        QTest::newRow("zip bomb") << "bomb_zip" << int(Format::Zip) << "more than 10 MiB";
        QTest::newRow("100000 entries") << "many_zip" << int(Format::Zip) << "more than 10000 entries";
    }

    void refused_archives()
    {
        QFETCH(QString, kind);
        QFETCH(int, format);
        QFETCH(QString, error);
        QTemporaryDir out;
        ArchiveExtract::Limits limits;
        limits.max_total_bytes = 10 << 20;
        const ArchiveExtract::Result r = ArchiveExtract::extract(archive(kind), Format(format), out.path(), limits);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains(error), qPrintable(r.error));
    }

    // Names the disk or the service cannot take are skipped; the rest arrives.
    void odd_names_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("skipped");
        QTest::addColumn<int>("files");
        // A 4096-byte component is too long for the disk; a path of 4000 bytes in short
        // components is a valid one.
        QTest::newRow("4096 bytes") << "long_names" << 1 << 2;
        QTest::newRow("invalid UTF-8") << "bad_utf8" << 1 << 1;
    }

    void odd_names()
    {
        QFETCH(QString, kind);
        QFETCH(int, skipped);
        QFETCH(int, files);
        QTemporaryDir out;
        const ArchiveExtract::Result r = ArchiveExtract::extract(archive(kind), Format::Tar, out.path());
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.skipped.size(), skipped);
        const QStringList listed = list_files(out.path());
        QCOMPARE(listed.size(), files);
        QVERIFY(listed.contains("ok.py"));
    }

    // 10001 files are listed of a bigger tree, and the walk stops in every folder.
    void local_scan_limit()
    {
        QTemporaryDir tree;
        for (int d = 0; d < 11; ++d) {
            QDir().mkpath(tree.filePath(QStringLiteral("d%1/sub").arg(d)));
            for (int f = 0; f < 1000; ++f) {
                QFile file(tree.filePath(QStringLiteral("d%1/%2%3").arg(d).arg(f % 2 ? "sub/" : "").arg(f)));
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
        }
        QVERIFY(QFile::link(tree.filePath("d0/0"), tree.filePath("link")));
        const LocalScan scan = LocalScan::scan(tree.path());
        QVERIFY(scan.exists);
        QCOMPARE(scan.file_count, LocalScan::FILE_LIMIT + 1);
        QVERIFY(scan.over_limit());
        const int files = static_cast<int>(std::count_if(scan.entries.begin(), scan.entries.end(), [](const ScanEntry &e) { return !e.is_dir; }));
        QCOMPARE(files, LocalScan::FILE_LIMIT + 1);
        for (const ScanEntry &e : scan.entries) {
            QVERIFY(e.name != QStringLiteral("link"));
            if (e.parent >= 0)
                QCOMPARE(e.path, scan.entries[e.parent].path + "/" + e.name);
        }

        QVERIFY(!LocalScan::scan(tree.filePath("missing")).exists);
        QVERIFY(!LocalScan::scan(QString()).exists);
    }
};

QTEST_GUILESS_MAIN(TestTransferData)
#include "tst_transferdata.moc"
