/*
 * Tests the parts of file transfer that need no widgets: unpacking archives into a folder,
 * choosing the upload root, checking names, gzip, sending local files and scanning a local tree.
 * Each test archive is built by make_archive from Archives.h into the object's temporary folder
 * the first time archive() asks for it, and later slots reuse that file. The gzip and send tests
 * check output against a real /usr/bin/python3, so Python must be installed.
 * free_space_is_checked_first mounts a tmpfs and skips itself where that is not allowed.
 */
#include "Archives.h"
#include "transfer/ArchiveExtract.h"
#include "transfer/Gzip.h"
#include "transfer/LocalScan.h"
#include "transfer/SendFile.h"
#include "transfer/TransferNames.h"
#include "transfer/UploadRoot.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

#include <zlib.h>

#include <clocale>

using ArchiveExtract::Format;

// Registers QList<TopEntry> with the meta-type system so that root_rule_data can use it as a data
// column.
Q_DECLARE_METATYPE(QList<TopEntry>)

// The parts of the transfer area without widgets: archives written by Python unpacked into a
// folder that nothing escapes, the upload root, the name checks, gzip against Python's gzip,
// and the local walk with its limit.
class TestTransferData : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Returns the path of the test archive of the given kind inside dir_, or an empty string if
    // make_archive fails. Callers either check for the empty string or let the extraction of an
    // empty path fail.
    QString archive(const QString &kind)
    {
        const QString path = dir_.filePath(kind);
        // The && short-circuits, so make_archive runs only when the file is missing. Two slots
        // asking for the same kind share one file.
        if (!QFile::exists(path) && !make_archive(kind, path))
            return {};
        return path;
    }

private slots:
    // The rows pin down the rule. One folder plus at most one file whose name contains ".rsc"
    // anywhere gives that folder and that file, in either order. Any other mix, such as a second
    // folder, any other file or no entries at all, gives empty strings for both.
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

    // Compares the folder and the config file separately, so a failure shows which half of the
    // choice is wrong.
    void root_rule()
    {
        QFETCH(QList<TopEntry>, top);
        QFETCH(QString, folder);
        QFETCH(QString, config);
        const UploadRoot root = choose_upload_root(top);
        QCOMPARE(root.folder, folder);
        QCOMPARE(root.config_file, config);
    }

    // "." components are allowed, and ".." is refused only as a whole component, whether split by
    // '/' or '\\'. So "a..b/..c" passes. Leading slashes or backslashes, "C:" prefixes, the empty
    // name, a NUL character and names made only of "." are refused.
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
        // local_target must agree with is_safe_relative_name. It is empty for every refused name
        // and sits under the root for every accepted one.
        const QString target = TransferNames::local_target(QStringLiteral("/home/dev/plc"), name);
        QCOMPARE(!target.isEmpty(), safe);
        // The trailing slash in the prefix also rules out sibling folders such as
        // "/home/dev/plcx".
        if (safe)
            QVERIFY2(target.startsWith(QStringLiteral("/home/dev/plc/")), qPrintable(target));
    }

    void filelist_duplicates_are_shown_once()
    {
        // Duplicates are dropped and the rest is sorted, so "a" comes before "a/x", which comes
        // before "b".
        QCOMPARE(TransferNames::sorted_unique({"b", "a/x", "b", "a"}), QStringList({"a", "a/x", "b"}));
    }

    // Python's gzip reads what we write, and we read what it writes, several members included.
    void gzip_with_python()
    {
        // 5000 numbers i * 7919 joined by spaces make some 45 KB of varied text. That is well
        // under the 1 MiB (1 << 20) limit used below.
        QByteArray data;
        for (int i = 0; i < 5000; ++i)
            data += QByteArray::number(i * 7919) + ' ';
        const QString ours = dir_.filePath(QStringLiteral("ours.gz"));
        QVERIFY(write_file(ours, Gzip::compress(data)));
        QProcess p;
        // The script reads our file, then writes two gzip members split after byte 100. decompress
        // must therefore carry on past the end of the first member to rebuild the whole.
        p.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"), QStringLiteral("import gzip,sys; d=gzip.open(sys.argv[1]).read(); "
                                                      "sys.stdout.buffer.write(gzip.compress(d[:100]) + gzip.compress(d[100:]))"),
                 ours});
        // Waits 30 s, then requires exit code 0, so a missing module or a read error in Python
        // fails the test here.
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        const std::optional<QByteArray> back = Gzip::decompress(p.readAllStandardOutput(), 1 << 20);
        QVERIFY(back);
        QCOMPARE(*back, data);
        // An empty input round-trips to an empty array rather than to a failed result, even with a
        // limit of only 10 bytes.
        QCOMPARE(*Gzip::decompress(Gzip::compress({}), 10), QByteArray());
    }

    void gzip_bad_input()
    {
        // The limit is on the decompressed size and is inclusive. For 100000 'x' bytes, a limit of
        // 99999 fails and 100000 succeeds.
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

    // Each compression must be seen as a tar and not as a ZIP. It must unpack the same five paths
    // with nothing skipped, and it must yield "prog" with "config.rsc" as the upload root.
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
        // top_entries is fed the real unpacked folder, which ties the root rule to what extraction
        // produces.
        const UploadRoot root = choose_upload_root(top_entries(out.path()));
        QCOMPARE(root, (UploadRoot{"prog", "config.rsc"}));
    }

    void not_archives()
    {
        // is_archive gives false, not an error, for a missing path and for the "plain" and
        // "one_folder" kinds. An empty ZIP still counts as a ZIP.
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
        // format is stored as int and cast back to Format in the test. skipped holds text that
        // must appear among the skipped entries, and tree lists what must exist below the unpack
        // folder.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("format");
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QStringList>("skipped");
        // In the ZIP row the symbolic link itself is skipped, yet "link/through" still lands
        // inside, so "link" ends up as a plain folder.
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
        // archive(kind) is passed unchecked. If building failed, the empty path makes extraction
        // fail and r.ok catches it.
        const ArchiveExtract::Result r = ArchiveExtract::extract(archive(kind), Format(format), target);
        QVERIFY2(r.ok, qPrintable(r.error));
        QStringList expected{"unpack"};
        for (const QString &t : tree)
            expected << "unpack/" + t;
        // Listing from outer rather than from target is what would reveal a "../evil" written one
        // level up.
        QCOMPARE(tree_of(outer.path()), expected);
        // "link" may be absent (tar) or a real folder (ZIP), but never a symbolic link, since a
        // link would lead writes out of the folder.
        QVERIFY(QFileInfo(target + "/link").isDir() || !QFileInfo(target + "/link").exists());
        QVERIFY(!QFileInfo(target + "/link").isSymLink());
        QVERIFY(!QFile::exists(QStringLiteral("/etc/through")));
        // The equal counts keep unexpected skips out. The substring checks on the joined list
        // match each entry without fixing its order or exact wording.
        QCOMPARE(r.skipped.size(), skipped.size());
        for (const QString &s : skipped)
            QVERIFY2(r.skipped.join('|').contains(s), qPrintable(r.skipped.join('|')));
    }

    // Refused with the limit named; what the headers declare is refused before a byte is
    // written. Sparse entries count with their declared size, not the few blocks stored.
    void refused_archives_data()
    {
        // nothing_written marks rows that must fail before any file is created. The truncated tar
        // and the lying ZIP may write some entries before the damage is found.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("nothing_written");
        QTest::newRow("truncated") << "truncated" << int(Format::Tar) << "damaged" << false;
        QTest::newRow("truncated before a header") << "truncated_small" << int(Format::Tar) << "damaged" << true;
        QTest::newRow("zip bomb") << "bomb_zip" << int(Format::Zip) << "more than 10 MiB" << true;
        QTest::newRow("100000 entries") << "many_zip" << int(Format::Zip) << "more than 10000 entries" << true;
        // 4.5 GiB is measured against a per-file limit of 256 MiB. In the next row, five 250 MiB
        // entries each pass that limit but together exceed the 10 MiB total set below.
        QTest::newRow("sparse 4.5 GiB") << "sparse_huge" << int(Format::Tar) << "is 4.5 GiB large; a transfer takes files of at most 256 MiB" << true;
        QTest::newRow("five sparse 250 MiB") << "sparse_many" << int(Format::Tar) << "more than 10 MiB" << true;
        QTest::newRow("declared size lies") << "lying_zip" << int(Format::Zip) << "damaged" << false;
    }

    void refused_archives()
    {
        QFETCH(QString, kind);
        QFETCH(int, format);
        QFETCH(QString, error);
        QFETCH(bool, nothing_written);
        QTemporaryDir out;
        ArchiveExtract::Limits limits;
        // 10 << 20 is 10485760 bytes, the "10 MiB" that the rows expect in the error text.
        limits.max_total_bytes = 10 << 20;
        const ArchiveExtract::Result r = ArchiveExtract::extract(archive(kind), Format(format), out.path(), limits);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains(error), qPrintable(r.error));
        if (nothing_written)
            QCOMPARE(tree_of(out.path()), QStringList());
        // The archive's own entries are never larger than they declare.
        for (const QString &file : list_files(out.path()))
            QVERIFY(QFileInfo(out.filePath(file)).size() <= 1 << 20);
    }

    // A truncated TGZ is a damaged archive, not something else; a whole gzip of no archive is none.
    void truncated_tgz_is_an_archive()
    {
        // truncated_small must still be recognised as a tar. A complete gzip of 20000 'x' bytes
        // decompresses but holds no tar, so it is refused.
        QVERIFY(ArchiveExtract::is_archive(archive("truncated_small"), Format::Tar));
        const QString plain_gz = dir_.filePath(QStringLiteral("plain.gz"));
        QVERIFY(write_file(plain_gz, Gzip::compress(QByteArray(20000, 'x'))));
        QVERIFY(!ArchiveExtract::is_archive(plain_gz, Format::Tar));
    }

    // A disk with less room than the archive declares is found before writing.
    void free_space_is_checked_first()
    {
        QTemporaryDir mount_point;
        QProcess mount;
        // A 1 MiB tmpfs ("size=1m") is far smaller than the 100 MiB that bomb_zip declares.
        mount.start(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=1m", "tmpfs", mount_point.path()});
        if (!mount.waitForFinished(10000) || mount.exitCode() != 0)
            QSKIP("cannot mount a small tmpfs here (needs root)");
        const ArchiveExtract::Result r = ArchiveExtract::extract(archive("bomb_zip"), Format::Zip, mount_point.path());
        // The listing is taken before umount, because afterwards the path shows the empty mount
        // point again.
        const QStringList written = tree_of(mount_point.path());
        // Unmounting comes before every QVERIFY. A failing check returns at once and would
        // otherwise leave the tmpfs mounted.
        QProcess::execute(QStringLiteral("umount"), {mount_point.path()});
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains("not enough free space") && r.error.contains("100 MiB"), qPrintable(r.error));
        QCOMPARE(written, QStringList());
    }

    // Holes come back as zeros at their place, and the file has its declared length.
    void sparse_entry_unpacks_whole()
    {
        QTemporaryDir out;
        const ArchiveExtract::Result r = ArchiveExtract::extract(archive("sparse_small"), Format::Tar, out.path());
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.skipped, QStringList());
        // 3 << 20 is 3145728 zero bytes. "head" is at offset 0 and "middle" at 2 << 20 = 2097152.
        // Everything else must read back as zeros.
        QByteArray expected(3 << 20, '\0');
        expected.replace(0, 4, "head");
        expected.replace(2 << 20, 6, "middle");
        QCOMPARE(read_file(out.filePath("prog/sparse.bin")), expected);
    }

    // "tar -C dir ." names the archive's own folder "./": no warning for it. Names in UTF-8
    // come out whatever the process's locale (the tests run under "C").
    void names_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("format");
        QTest::addColumn<QStringList>("files");
        // The "./" entries come out as "config.rsc" and "prog/program.py" once the test cleans
        // them. The archive's own "./" folder must not count as skipped.
        QTest::newRow("./") << "dot_folder" << int(Format::Tar) << QStringList{"./config.rsc", "./prog/program.py"};
        QTest::newRow("UTF-8 in pax") << "utf8_pax" << int(Format::Tar) << QStringList{"prog/Müller.py"};
        QTest::newRow("UTF-8 in GNU tar") << "utf8_gnu" << int(Format::Tar) << QStringList{"prog/Müller.py"};
        QTest::newRow("UTF-8 in ZIP") << "utf8_zip" << int(Format::Zip) << QStringList{"prog/Müller.py"};
    }

    void names()
    {
        QFETCH(QString, kind);
        QFETCH(int, format);
        QFETCH(QStringList, files);
        // The current locale is copied into a QByteArray. The pointer setlocale returns may be
        // overwritten by the next setlocale call.
        const QByteArray before = std::setlocale(LC_ALL, nullptr);
        std::setlocale(LC_ALL, "C");
        QTemporaryDir out;
        const ArchiveExtract::Result r = ArchiveExtract::extract(archive(kind), Format(format), out.path());
        // The locale is restored before the checks, so a failed QVERIFY does not leave later slots
        // running under "C".
        std::setlocale(LC_ALL, before.constData());
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.skipped, QStringList());
        QStringList listed = list_files(out.path());
        listed.sort();
        // QDir::cleanPath turns "./config.rsc" into "config.rsc" to match how list_files names
        // files.
        for (QString &f : files)
            f = QDir::cleanPath(f);
        QCOMPARE(listed, files);
    }

    void extraction_can_be_cancelled()
    {
        QTemporaryDir out;
        QList<int> reported;
        ArchiveExtract::Progress progress;
        // report collects every progress value. cancelled turns true once two reports have come,
        // so the stop is asked for partway through.
        progress.report = [&](int done) { reported << done; };
        progress.cancelled = [&] { return reported.size() >= 2; };
        const ArchiveExtract::Result r = ArchiveExtract::extract(archive("tgz"), Format::Tar, out.path(), {}, progress);
        QVERIFY(r.cancelled);
        QVERIFY(!r.ok);
        // Progress values must never go down, even in a run that is stopped.
        QVERIFY(std::is_sorted(reported.begin(), reported.end()));

        reported.clear();
        progress.cancelled = {};
        // The second run reuses the folder that the cancelled run left partly filled, and must
        // still succeed.
        QVERIFY(ArchiveExtract::extract(archive("tgz"), Format::Tar, out.path(), {}, progress).ok);
        // A finished run ends by reporting exactly PROGRESS_STEPS.
        QCOMPARE(reported.last(), ArchiveExtract::PROGRESS_STEPS);
    }

    // A file to send is compressed piece by piece into what Python's gzip reads back; one over
    // the limit (a 3 GiB sparse file, no disk used) is refused before it is read.
    void send_file_checks_and_compresses()
    {
        const QString path = dir_.filePath(QStringLiteral("send.bin"));
        QByteArray data;
        for (int i = 0; i < 300000; ++i)
            data += QByteArray::number(i * 2654435761u) + ' ';  // a few MiB: several pieces
        QVERIFY(write_file(path, data));
        QProcess p;
        // Python decompresses stdin and echoes it, so whatever SendFile::gzip produces must be a
        // valid gzip stream for a standard reader.
        p.start(QStringLiteral("/usr/bin/python3"), {"-c", "import gzip,sys; sys.stdout.buffer.write(gzip.decompress(sys.stdin.buffer.read()))"});
        p.write(SendFile::gzip(path));
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.readAllStandardOutput(), data);
        QCOMPARE(SendFile::read(path), data);

        const QString huge = dir_.filePath(QStringLiteral("huge.bin"));
        {
            QFile f(huge);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // qint64(3) << 30 is 3 GiB. resize extends the file without writing data, and the
            // scope closes it before the checks.
            QVERIFY(f.resize(qint64(3) << 30));
        }
        // Each lambda has its own type, so each is wrapped in std::function to fit one initializer
        // list. gzip, read and check_size must all throw the same size message.
        for (const auto &send : {std::function<void()>([&] { SendFile::gzip(huge); }), std::function<void()>([&] { SendFile::read(huge); }),
                                 std::function<void()>([&] { SendFile::check_size(huge); })}) {
            try {
                send();
                QFAIL("a 3 GiB file was taken");
            } catch (const SendFile::Error &e) {
                QCOMPARE(e.message(), QStringLiteral("The file '%1' is 3 GiB large; a transfer takes files of at most 256 MiB.").arg(huge));
            }
        }
        try {
            // A missing file must raise SendFile::Error, with the file name in the message, rather
            // than return an empty result.
            SendFile::gzip(dir_.filePath(QStringLiteral("missing")));
            QFAIL("a missing file was read");
        } catch (const SendFile::Error &e) {
            QVERIFY2(e.message().contains("missing"), qPrintable(e.message()));
        }
    }

    // A file that grows while it is read is not sent as a snapshot of a moment.
    void send_file_that_grows()
    {
        const QString path = dir_.filePath(QStringLiteral("growing.log"));
        // 32 << 20 is 33554432 bytes, enough that reading takes a while as the writer keeps
        // appending.
        QVERIFY(write_file(path, QByteArray(32 << 20, 'a')));
        QProcess writer;
        // The script prints one flushed empty line once the file is open for appending, then adds
        // 512 bytes about every 0.5 ms until it is killed.
        writer.start(QStringLiteral("/usr/bin/python3"),
                     {"-c", "import sys,time\nwith open(sys.argv[1], 'ab') as f:\n    print(flush=True)\n    while True:\n"
                            "        f.write(b'x' * 512); f.flush(); time.sleep(0.0005)",
                      path});
        // Waiting for that first line makes sure the file is already growing when gzip starts.
        QVERIFY(writer.waitForReadyRead(10000));
        QString error;
        try {
            SendFile::gzip(path);
        } catch (const SendFile::Error &e) {
            error = e.message();
        }
        // The writer is killed and reaped before the comparison, so a failed check does not leave
        // Python appending to the file.
        writer.kill();
        writer.waitForFinished();
        QCOMPARE(error, QStringLiteral("The file '%1' changed while it was read; it was not sent.").arg(path));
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
        // 11 folders of 1000 empty files each, with odd numbers under "sub", give 11000 files.
        // That is more than FILE_LIMIT + 1.
        for (int d = 0; d < 11; ++d) {
            QDir().mkpath(tree.filePath(QStringLiteral("d%1/sub").arg(d)));
            for (int f = 0; f < 1000; ++f) {
                QFile file(tree.filePath(QStringLiteral("d%1/%2%3").arg(d).arg(f % 2 ? "sub/" : "").arg(f)));
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
        }
        // A symbolic link at the top, pointing to a real file, must not appear in the scan.
        QVERIFY(QFile::link(tree.filePath("d0/0"), tree.filePath("link")));
        const LocalScan scan = LocalScan::scan(tree.path());
        QVERIFY(scan.exists);
        // The scan counts one file past FILE_LIMIT. That extra file is how over_limit can tell the
        // tree was larger.
        QCOMPARE(scan.file_count, LocalScan::FILE_LIMIT + 1);
        QVERIFY(scan.over_limit());
        const int files = static_cast<int>(std::count_if(scan.entries.begin(), scan.entries.end(), [](const ScanEntry &e) { return !e.is_dir; }));
        QCOMPARE(files, LocalScan::FILE_LIMIT + 1);
        for (const ScanEntry &e : scan.entries) {
            QVERIFY(e.name != QStringLiteral("link"));
            // parent is an index into entries. A child's path is its parent's path, a '/', and its
            // own name. Entries with a negative parent are skipped by this check.
            if (e.parent >= 0)
                QCOMPARE(e.path, scan.entries[e.parent].path + "/" + e.name);
        }

        QVERIFY(!LocalScan::scan(tree.filePath("missing")).exists);
        // A missing folder and an empty path both report that the folder does not exist.
        QVERIFY(!LocalScan::scan(QString()).exists);
    }
};

// Creates a QCoreApplication and runs every private slot. The .moc include is needed because the
// Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestTransferData)
#include "tst_transferdata.moc"
