// pellicon-cli as scripts run it: a child process on a settings store of its own, against a
// fleet of the emulator and the test SSH server.
#include "support/EmulatorFleet.h"
#include "support/SshServer.h"

#include "connection/ServerProxy.h"
#include "connection/SettingsStore.h"
#include "transfer/HistorySettings.h"
#include "transfer/VersionHistory.h"
#include "watch/IoSnapshot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// Outcome of one command-line run. code stays -1 when the process did not exit normally, for
// example when it was killed after the time limit.
struct Run {
    int code = -1;
    QString out;
    QString err;
};

}  // namespace

class TestCli : public QObject {
    Q_OBJECT

    QTemporaryDir config_;
    // Five emulated controllers, started once for the whole run. The tests refer to them as plc-0
    // to plc-4.
    EmulatorFleet fleet_;

    // Stores the records as the program's saved connections, in this order.
    void save(QList<OrvoSettings> records, const QMap<QString, QVariant> &extra = {})
    {
        // This is the same store the child process reads, because XDG_CONFIG_HOME points at
        // config_ both here and in cli's environment.
        SettingsStore store(QString::fromLatin1(SETTINGS_ORGANISATION), QString::fromLatin1(SETTINGS_APPLICATION));
        // Replaces every saved connection with records, then writes the extra keys. Syncing makes
        // everything reach disk before a child process starts and reads it.
        replace_all_orvo_settings(records, store);
        for (auto it = extra.begin(); it != extra.end(); ++it)
            store.setValue(it.key(), it.value());
        store.sync();
    }

    Run cli(const QStringList &args, const QByteArray &input = {})
    {
        // Each call starts a separate child process, so nothing is shared with this test process
        // except the files under config_.
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config_.path());
        env.insert("XDG_DATA_HOME", config_.filePath("data"));
        // No credential store in these tests: SSH passwords come from standard input.
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(PELLICON_CLI), args);
        // Closing the write channel after the input gives the child end of file, so a command
        // reading a password from standard input does not wait for more.
        process.write(input);
        process.closeWriteChannel();
        // Gives up after 60 seconds and kills the child. The exit status is then not normal, and
        // Run.code becomes -1.
        if (!process.waitForFinished(60000))
            process.kill();
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // Puts the first three controllers in folder "Hall A" and the rest in "Hall B". With five,
    // plc-0 to plc-2 are in Hall A and plc-3 and plc-4 are in Hall B.
    QList<OrvoSettings> fleet_records(int timeout_s = 2)
    {
        QList<OrvoSettings> records;
        for (int n = 0; n < fleet_.count(); ++n)
            records.append(fleet_.record(n, n < 3 ? QStringLiteral("Hall A") : QStringLiteral("Hall B"), timeout_s));
        return records;
    }

    // Builds an archive with Python's own zipfile or tarfile: an independent writer, and one
    // that writes the unsafe entries a real archiver would refuse to make. `entries` maps names
    // to content; a content starting with "->" makes a symbolic link to the rest.
    static QString make_archive(const QString &path, const QMap<QString, QByteArray> &entries)
    {
        // The script reads the path from argv[1] and name/content pairs from argv[2] onward. A
        // name ending in .zip gives a ZIP; anything else gives a gzip tar. Only the tar branch
        // turns "->" content into a symbolic link; the ZIP branch writes it as plain text.
        QString script = QStringLiteral(
            "import sys, io, zipfile, tarfile\n"
            "path = sys.argv[1]; items = [(sys.argv[i], sys.argv[i + 1].encode()) for i in range(2, len(sys.argv), 2)]\n"
            "if path.endswith('.zip'):\n"
            "    with zipfile.ZipFile(path, 'w') as z:\n"
            "        for n, d in items: z.writestr(n, d)\n"
            "else:\n"
            "    with tarfile.open(path, 'w:gz') as t:\n"
            "        for n, d in items:\n"
            "            i = tarfile.TarInfo(n)\n"
            "            if d.startswith(b'->'): i.type = tarfile.SYMTYPE; i.linkname = d[2:].decode(); t.addfile(i)\n"
            "            else: i.size = len(d); t.addfile(i, io.BytesIO(d))\n");
        QStringList args{"-c", script, path};
        // Each entry becomes two arguments, name then content, in the pairs the script expects.
        for (auto it = entries.begin(); it != entries.end(); ++it)
            args << it.key() << QString::fromUtf8(it.value());
        QProcess python;
        python.start("/usr/bin/python3", args);
        python.waitForFinished();
        // An empty string means Python failed, and callers check for it with isEmpty.
        return python.exitCode() == 0 ? path : QString();
    }

    QVariant service(int n, const QString &method, const QVariantList &args = {})
    {
        // Calls the controller's service directly, bypassing the command-line program, through a
        // new proxy for each call.
        return create_server_proxy(fleet_.record(n))->call(method, args);
    }

    // take_calls drains the record: init calls this only to discard earlier calls, and later
    // checks expect an empty list after commands that must send nothing.
    QStringList calls_everywhere()
    {
        QStringList calls;
        for (int n = 0; n < fleet_.count(); ++n)
            calls += fleet_.control(n, "take_calls").toStringList();
        return calls;
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(config_.filePath("data")));
        // Controller 4 is started with "hang", so it never answers. Commands that include it
        // report it as unreachable.
        QVERIFY(fleet_.start(5, {{4, "hang"}}));
    }

    void init()
    {
        // Before each test, the saved connections are reset, undoing any renames an earlier test
        // made.
        save(fleet_records());
        // Only controllers 0 to 3 are reset to exit code 0 and no misbehaviour; controller 4 keeps
        // hanging.
        for (int n = 0; n < 4; ++n) {
            fleet_.control(n, "set_exitcode", {0});
            fleet_.control(n, "misbehave", {"", 0});
        }
        calls_everywhere();
    }

    // Whatever is wrong with the command line, nothing reaches a controller.
    void usage_errors_send_nothing_data()
    {
        // Each row gives the arguments and a piece of text that must appear on standard error.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("no command") << QStringList{} << "Usage: pellicon-cli COMMAND";
        QTest::newRow("unknown command") << QStringList{"launch", "plc-0"} << "unknown command \"launch\"";
        QTest::newRow("unknown option") << QStringList{"status", "--colour"} << "Unknown option 'colour'";
        QTest::newRow("start without names") << QStringList{"start"} << "wrong number of arguments";
        QTest::newRow("unknown name") << QStringList{"start", "plc-0", "plc-9"} << "No saved connection is named \"plc-9\"";
        QTest::newRow("unknown folder") << QStringList{"stop", "Hall C/"} << "No saved connection is in the folder \"Hall C\"";
        QTest::newRow("bad timeout") << QStringList{"status", "--timeout", "0"} << "--timeout takes whole seconds";
    }

    void usage_errors_send_nothing()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Run run = cli(args);
        // Every usage error exits with 2, writes only to standard error and reaches no controller.
        QCOMPARE(run.code, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        QCOMPARE(calls_everywhere(), QStringList());
    }

    void ambiguous_name_sends_nothing()
    {
        QList<OrvoSettings> records = fleet_records();
        // Record 3 is in Hall B, so renaming it makes "plc-0" name one connection in each folder.
        // The folder prefix "Hall B/" then picks exactly one, and only its stop is sent.
        records[3].name = "plc-0";
        save(records);
        const Run run = cli({"start", "plc-0"});
        QCOMPARE(run.code, 2);
        QVERIFY2(run.err.contains("\"plc-0\" names 2 connections: Hall A/plc-0, Hall B/plc-0"), qPrintable(run.err));
        QCOMPARE(calls_everywhere(), QStringList());
        QCOMPARE(cli({"stop", "Hall B/plc-0"}).code, 0);
        QCOMPARE(calls_everywhere(), QStringList{"plcstop"});
    }

    void help_for_every_command_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("usage");
        QTest::newRow("--help") << QStringList{"--help"} << "Usage: pellicon-cli COMMAND";
        QTest::newRow("help") << QStringList{"help"} << "Usage: pellicon-cli COMMAND";
        // Each command gets two rows: "COMMAND --help" and "help COMMAND". Both must print the
        // same usage line.
        for (const char *command : {"list", "status", "start", "stop", "restart", "download", "upload", "get", "set", "log", "snapshot"}) {
            QTest::newRow(command) << QStringList{command, "--help"} << QString("Usage: pellicon-cli %1 [options]").arg(command);
            QTest::newRow(qPrintable(QString("help %1").arg(command))) << QStringList{"help", command}
                                                                       << QString("Usage: pellicon-cli %1 [options]").arg(command);
        }
    }

    void help_for_every_command()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, usage);
        const Run run = cli(args);
        QCOMPARE(run.code, 0);
        QVERIFY2(run.out.startsWith(usage), qPrintable(run.out));
        // The help text must also list the exit status meanings, starting with 0.
        QVERIFY(run.out.contains("Exit status: 0 all done"));
    }

    void list_as_text_and_json()
    {
        QList<OrvoSettings> records = fleet_records();
        // Tab and newline in a name become spaces in the text table, giving "name with controls".
        // The JSON output keeps the name as saved.
        records[1].name = "name\twith\ncontrols";
        save(records);
        Run run = cli({"list", "Hall A/"});
        QCOMPARE(run.code, 0);
        const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
        // One header line plus the three Hall A connections.
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[0].startsWith("NAME"));
        QVERIFY(lines[2].startsWith("name with controls  Hall A  127.0.0.1"));
        // Columns line up: every row's folder starts where the header's does.
        for (const QString &line : lines.mid(1))
            QCOMPARE(line.indexOf("Hall A"), lines[0].indexOf("FOLDER"));

        run = cli({"list", "--json"});
        QCOMPARE(run.code, 0);
        const QJsonArray array = QJsonDocument::fromJson(run.out.toUtf8()).array();
        // Without a folder argument, all five connections are listed.
        QCOMPARE(array.size(), 5);
        QCOMPARE(array[1].toObject()["name"].toString(), QString("name\twith\ncontrols"));
        QCOMPARE(array[4].toObject()["port"].toInt(), fleet_.tcp_port(4));
        // The last fleet record reaches its controller over plain TCP.
        QCOMPARE(array[4].toObject()["via"].toString(), QString("tcp"));
    }

    void status_exit_codes_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("misbehaviour");  // of controller 0
        QTest::addColumn<int>("code");
        // Reading the rows together: 0 when everything answers, 1 when a reachable controller
        // answers garbage, 3 when one is unreachable. "hangs and garbage" gives 1, so a bad answer
        // outranks an unreachable controller.
        QTest::newRow("all answer") << QStringList{"Hall A/"} << "" << 0;
        QTest::newRow("one answers garbage") << QStringList{"Hall A/"} << "nonxml" << 1;
        QTest::newRow("one hangs") << QStringList{"Hall A/", "plc-4"} << "" << 3;
        QTest::newRow("hangs and garbage") << QStringList{"plc-0", "plc-4"} << "html" << 1;
        QTest::newRow("every controller") << QStringList{} << "" << 3;
    }

    void status_exit_codes()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, misbehaviour);
        QFETCH(int, code);
        if (!misbehaviour.isEmpty())
            fleet_.control(0, "misbehave", {misbehaviour, -1});
        // Exit code -1 is what status reports as "running". For comparison, status_as_text shows
        // that 0 reads as "Not running" and -15 as "Program terminated".
        fleet_.control(1, "set_exitcode", {-1});
        // A one-second timeout keeps the wait for the hanging controller short.
        const Run run = cli(QStringList{"status", "--json", "--timeout", "1"} + names);
        QCOMPARE(run.code, code);
        const QJsonArray array = QJsonDocument::fromJson(run.out.toUtf8()).array();
        QVERIFY2(!array.isEmpty(), qPrintable(run.out + run.err));
        for (const QJsonValue &value : array) {
            const QJsonObject o = value.toObject();
            if (o["name"] == "plc-1") {
                QCOMPARE(o["state"].toString(), QString("running"));
                QCOMPARE(o["state_text"].toString(), QString("Running"));
                QCOMPARE(o["version"].toString(), QString("1.4.2"));
                QCOMPARE(o["access_level"].toInt(), 4);
                QVERIFY(o["reachable"].toBool());
            }
            if (o["name"] == "plc-4") {
                QCOMPARE(o["state"].toString(), QString("unreachable"));
                QVERIFY(o["error"].toString().startsWith("The controller did not answer within"));
            }
        }
    }

    void status_as_text()
    {
        // Only plc-2 is changed here; plc-0 and plc-1 keep the exit code 0 from init.
        fleet_.control(2, "set_exitcode", {-15});
        const Run run = cli({"status", "Hall A/", "plc-4", "--timeout=1"});
        QCOMPARE(run.code, 3);
        const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
        // A header, plc-0 to plc-2, and plc-4.
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0].simplified(), QString("NAME FOLDER STATE VERSION ACCESS RTT ERROR"));
        QVERIFY(lines[1].simplified().startsWith("plc-0 Hall A Not running 1.4.2 4 "));
        QVERIFY(lines[3].simplified().startsWith("plc-2 Hall A Program terminated 1.4.2 4 "));
        QVERIFY(lines[4].simplified().startsWith("plc-4 Hall B Not reachable The controller did not answer within"));
        // Not a terminal: no progress on standard error.
        QCOMPARE(run.err, QString());
    }

    void program_actions_on_folders()
    {
        // With xmlmodus 0, controller 1 fails the start with a "not supported" error, while the
        // other three start and report exit code -1. The mode is set back to 4 afterwards.
        fleet_.control(1, "set_xmlmodus", {0});
        Run run = cli({"start", "Hall A/", "plc-3", "--json"});
        // One failed controller makes the whole run exit with 1; the others still get their start.
        QCOMPARE(run.code, 1);
        const QJsonArray array = QJsonDocument::fromJson(run.out.toUtf8()).array();
        QCOMPARE(array.size(), 4);
        QCOMPARE(array[0].toObject()["result"].toString(), QString("done"));
        QCOMPARE(array[1].toObject()["result"].toString(), QString("failed"));
        QVERIFY(array[1].toObject()["error"].toString().contains("not supported"));
        for (int n : {0, 2, 3})
            QCOMPARE(fleet_.control(n, "state").toMap()["exitcode"].toInt(), -1);
        fleet_.control(1, "set_xmlmodus", {4});

        run = cli({"stop", "plc-4", "--timeout", "1"});
        QCOMPARE(run.code, 3);
        QVERIFY2(run.out.contains(QRegularExpression("plc-4 +Hall B +unreachable +The controller did not answer within")),
                 qPrintable(run.out));

        calls_everywhere();
        run = cli({"restart", "plc-2"});
        QCOMPARE(run.code, 0);
        // A restart sends exactly a stop followed by a start, and only to the named controller.
        QCOMPARE(calls_everywhere(), QStringList({"plcstop", "plcstart"}));
    }

    void download_archives()
    {
        QTemporaryDir target;
        Run run = cli({"download", "plc-1", target.path()});
        QCOMPARE(run.code, 0);
        QFile zip(target.filePath("plc-1.zip"));
        QVERIFY(zip.open(QIODevice::ReadOnly));
        // Without --format the download is a ZIP, which starts with "PK". The file's path is the
        // only output.
        QVERIFY(zip.readAll().startsWith("PK"));
        QCOMPARE(run.out.trimmed(), zip.fileName());

        run = cli({"download", "plc-1", target.path(), "--format", "tgz", "--lumexa", "--json"});
        QCOMPARE(run.code, 0);
        QFile tgz(target.filePath("plc-1.tgz"));
        QVERIFY(tgz.open(QIODevice::ReadOnly));
        // A tgz starts with the gzip bytes 1f 8b. The JSON "bytes" field must equal the written
        // file's size.
        QVERIFY(tgz.readAll().startsWith("\x1f\x8b"));
        QCOMPARE(QJsonDocument::fromJson(run.out.toUtf8()).object()["bytes"].toInt(), int(tgz.size()));

        // A folder (more than one controller), a missing target folder and an unknown format are
        // each refused with 2. That is why only the two earlier downloads reached a controller.
        QCOMPARE(cli({"download", "Hall A/", target.path()}).code, 2);
        QCOMPARE(cli({"download", "plc-1", target.filePath("missing")}).code, 2);
        QCOMPARE(cli({"download", "plc-1", target.path(), "--format", "rar"}).code, 2);
        QCOMPARE(calls_everywhere(), QStringList({"plcdownload", "plcdownload"}));
        run = cli({"download", "plc-4", target.path(), "--timeout", "1"});
        QCOMPARE(run.code, 3);
        // An unreachable controller exits with 3 and leaves no partial file behind.
        QVERIFY(!QFile::exists(target.filePath("plc-4.zip")));
    }

    // The program dialog's rules: the top folder is the program, the configuration beside it
    // stays here; every controller of a folder gets it, a failure on one stops no other.
    void upload_to_many()
    {
        QTemporaryDir dir;
        const QString archive = make_archive(dir.filePath("program.tgz"), {{"prog/main.py", "print('hi')\n"},
                                                                          {"prog/lib/util.py", "X = 1\n"},
                                                                          {"plant.rsc", "{}"}});
        QVERIFY(!archive.isEmpty());
        // A stray old.py is put on controllers 0 to 2, so the effect of --remove-all can be seen
        // afterwards.
        for (int n : {0, 1, 2})
            fleet_.control(n, "put_program_file", {"old.py", QByteArray("old")});
        // Controller 1 refuses to take main.py, and controller 2 refuses to hand out its program.
        // Both refusals are lifted right after the run so later tests are not affected.
        fleet_.control(1, "refuse_uploads", {QStringList{"main.py"}});
        fleet_.control(2, "refuse_download", {true});
        const Run run = cli({"upload", archive, "--to", "Hall A/", "--to", "plc-4", "--remove-all", "--timeout", "1", "--json"});
        fleet_.control(1, "refuse_uploads", {QStringList{}});
        fleet_.control(2, "refuse_download", {false});
        // One failure plus one unreachable controller still gives 1, matching the order seen in
        // status_exit_codes.
        QCOMPARE(run.code, 1);
        const QJsonArray array = QJsonDocument::fromJson(run.out.toUtf8()).array();
        QCOMPARE(array.size(), 4);
        QCOMPARE(array[0].toObject()["result"].toString(), QString("done"));
        QCOMPARE(array[1].toObject()["result"].toString(), QString("failed"));
        QVERIFY2(array[1].toObject()["error"].toString().contains("main.py"), qPrintable(run.out));
        QCOMPARE(array[2].toObject()["result"].toString(), QString("done"));
        QCOMPARE(array[3].toObject()["result"].toString(), QString("unreachable"));
        // Controller 0 is asked for its configuration, then sends its current program (kept in the
        // history). --remove-all clears the old files, and then there is one plcupload for each of
        // the two program files.
        QCOMPARE(fleet_.control(0, "take_calls").toStringList(),
                 QStringList({"get_config", "plcdownload", "plcuploadclean", "plcupload", "plcupload"}));
        // What each upload replaced is kept in the connection's history, the program's own; a
        // controller that refused the download is still sent to, and named.
        const QList<OrvoSettings> records = fleet_records();
        // Controller 0's history holds one version, named after the connection. Controller 2's
        // history is empty because it refused the download.
        const QVector<VersionHistory::Version> kept = VersionHistory(HistorySettings::history_folder(records[0])).list();
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.first().meta.controller, records[0].name);
        QVERIFY(QFileInfo(VersionHistory::archive_of(kept.first())).size() > 0);
        QVERIFY(VersionHistory(HistorySettings::history_folder(records[2])).list().isEmpty());
        QVERIFY2(run.err.contains("no safety net, the program it replaced is not kept: plc-2: "), qPrintable(run.err));
        QVERIFY2(run.err.contains("Download refused"), qPrintable(run.err));
        // Only the archive's program files remain: old.py is gone, the "prog/" folder prefix is
        // stripped, and plant.rsc is not uploaded.
        for (int n : {0, 2}) {
            QStringList files = service(n, "get_filelist").toStringList();
            files.sort();
            QCOMPARE(files, QStringList({"lib/util.py", "main.py"}));
        }
        // Without --remove-all the files already there stay.
        QCOMPARE(cli({"upload", archive, "--to", "plc-3"}).code, 0);
        // Without --remove-all there is no plcuploadclean call before the uploads.
        QCOMPARE(fleet_.control(3, "take_calls").toStringList(), QStringList({"get_config", "plcdownload", "plcupload", "plcupload"}));
        QCOMPARE(service(3, "get_filelist").toStringList().size(), 2);
    }

    void upload_refusals_send_nothing_data()
    {
        QTest::addColumn<QString>("archive");  // file name in a temporary folder
        QTest::addColumn<QStringList>("entries");  // name, content, name, content...
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("message");
        QTest::newRow("no archive") << "notes.zip" << QStringList{} << QStringList{} << "neither a ZIP nor a TAR archive";
        QTest::newRow("empty archive") << "empty.zip" << QStringList{"folder/", ""} << QStringList{} << "No files found";
        QTest::newRow("name leaving the folder") << "evil.zip" << QStringList{"../evil.py", "x", "main.py", "y"}
                                                 << QStringList{} << "--allow-skipped";
        QTest::newRow("link") << "link.tgz" << QStringList{"main.py", "y", "passwd", "->/etc/passwd"} << QStringList{}
                              << "left out of the archive: passwd";
        QTest::newRow("no --to") << "ok.zip" << QStringList{"main.py", "y"} << QStringList{"--remove-all"} << "needs --to";
        QTest::newRow("missing file") << "" << QStringList{} << QStringList{"--to", "plc-0"} << "does not exist";
    }

    void upload_refusals_send_nothing()
    {
        QFETCH(QString, archive);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, extra);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QString path = dir.filePath(archive.isEmpty() ? "missing.zip" : archive);
        // Three cases: a name without entries gets a plain text file, entries get a real archive,
        // and neither leaves the path missing.
        if (entries.isEmpty() && !archive.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("just some notes\n");
        } else if (!entries.isEmpty()) {
            QMap<QString, QByteArray> map;
            // Entries come in name, content pairs; a trailing odd item is ignored.
            for (int i = 0; i + 1 < entries.size(); i += 2)
                map.insert(entries[i], entries[i + 1].toUtf8());
            QVERIFY(!make_archive(path, map).isEmpty());
        }
        // Uploads go to "Hall A/" unless the row supplies its own arguments, as the "no --to" and
        // "missing file" rows do.
        const Run run = cli(QStringList{"upload", path} + (extra.isEmpty() ? QStringList{"--to", "Hall A/"} : extra));
        QCOMPARE(run.code, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QCOMPARE(calls_everywhere(), QStringList());
    }

    void upload_despite_skipped_entries()
    {
        QTemporaryDir dir;
        // The tar's link entry is skipped, and --allow-skipped lets the rest of the upload go
        // ahead.
        const QString archive = make_archive(dir.filePath("link.tgz"), {{"main.py", "y"}, {"passwd", "->/etc/passwd"}});
        const Run run = cli({"upload", archive, "--to", "plc-2", "--allow-skipped", "--remove-all"});
        QCOMPARE(run.code, 0);
        QVERIFY2(run.err.contains("left out of the archive: passwd"), qPrintable(run.err));
        // After --remove-all, only main.py is on the controller.
        QCOMPARE(service(2, "get_filelist").toStringList(), QStringList{"main.py"});
    }

    // Values as the IO window shows and reads them: bits, numbers in every format, text.
    void get_and_set_values()
    {
        Run run = cli({"get", "plc-0", "I_1", "InputValue_1", "gw_name", "gw_word", "--json"});
        QCOMPARE(run.code, 0);
        QJsonArray array = QJsonDocument::fromJson(run.out.toUtf8()).array();
        QCOMPARE(array.size(), 4);
        QCOMPARE(array[0].toObject()["value"].toString(), QString("1"));
        QCOMPARE(array[0].toObject()["device"].toString(), QString("dio_1"));
        QCOMPARE(array[0].toObject()["kind"].toString(), QString("input"));
        // Decimal shows the signed value -120. The hex form below is the same 16 bits: 65536 - 120
        // = 65416 = 0xFF88.
        QCOMPARE(array[1].toObject()["value"].toString(), QString("-120"));
        QCOMPARE(array[2].toObject()["value"].toString(), QString("ORVO-GW"));
        run = cli({"get", "plc-0", "InputValue_1", "--format", "hex"});
        QCOMPARE(run.code, 0);
        QVERIFY2(run.out.contains(QRegularExpression("InputValue_1 +aio_1 +input +0xFF88")), qPrintable(run.out));

        // Writes one bit, one 16-bit number given in hex, one text with a non-ASCII character, and
        // one negative 32-bit number.
        run = cli({"set", "plc-0", "O_2=on", "OutputValue_1=0x0102", "gw_text_out=héllo", "gw_long_out=-2"});
        QCOMPARE(run.code, 0);
        QVERIFY2(run.out.contains(QRegularExpression("gw_long_out +done")), qPrintable(run.out));
        const QByteArray image = fleet_.control(0, "image").toByteArray();
        // The emulator's raw image shows how each value was written. 0x0102 is stored as bytes 02
        // 01. -2 is stored as ff ff ff fe. "héllo" is stored as UTF-8 (é takes two bytes) and
        // padded with zeros to 8 bytes.
        QCOMPARE(int(image[17]) & 0x02, 0x02);
        QCOMPARE(image.mid(28, 2), QByteArray("\x02\x01", 2));
        QCOMPARE(image.mid(60, 8), QByteArray("h\xc3\xa9llo\0\0", 8));
        QCOMPARE(image.mid(68, 4), QByteArray("\xff\xff\xff\xfe", 4));
        run = cli({"get", "plc-0", "gw_long_out", "OutputValue_1", "--format", "bin"});
        // Binary output groups the bits in eights with underscores: -2 shows all 32 bits, and
        // 0x0102 shows 16.
        QVERIFY2(run.out.contains("0b11111111_11111111_11111111_11111110") && run.out.contains("0b00000001_00000010"), qPrintable(run.out));
    }

    void set_refusals_write_nothing_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("input") << QStringList{"O_1=1", "I_1=1"} << 2 << "\"I_1\" is an input";
        // 65536 is one past the largest 16-bit value, and "nine char" is nine bytes against a
        // limit of 8.
        QTest::newRow("too large") << QStringList{"O_1=1", "OutputValue_1=65536"} << 2 << "from 0 to 65535";
        QTest::newRow("no bit") << QStringList{"O_1=2"} << 2 << "a bit takes 1, 0";
        QTest::newRow("long text") << QStringList{"gw_text_out=nine char"} << 2 << "at most 8 bytes";
        QTest::newRow("unknown IO") << QStringList{"O_99=1"} << 2 << "no IO \"O_99\"";
        QTest::newRow("no value") << QStringList{"O_1"} << 2 << "is no IO=VALUE";
        QTest::newRow("float of 2 bytes") << QStringList{"OutputValue_1=1.5", "--format", "float"} << 2 << "cannot be written in that format";
        // This is the only row where the service itself refuses. The rows with code 2 are refused
        // before anything is sent, even when a valid O_1=1 comes first.
        QTest::newRow("refused by the service") << QStringList{"O_1=1", "O_2=1"} << 1 << "not allowed";
    }

    void set_refusals_write_nothing()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        if (code == 1)
            fleet_.control(0, "refuse_writes", {QStringList{"O_2"}, "not allowed"});
        const QByteArray before = fleet_.control(0, "image").toByteArray();
        const Run run = cli(QStringList{"set", "plc-0"} + args);
        // The refusal is lifted before the checks, so a failing check cannot leave it in place for
        // later tests.
        fleet_.control(0, "refuse_writes", {QStringList{}, ""});
        QCOMPARE(run.code, code);
        QVERIFY2((run.out + run.err).contains(message), qPrintable(run.out + run.err));
        // For refused input the whole set is dropped: the image must be unchanged and no
        // ps_setvalue call made.
        if (code == 2) {
            QCOMPARE(fleet_.control(0, "image").toByteArray(), before);
            QVERIFY(!fleet_.control(0, "take_calls").toStringList().contains("ps_setvalue"));
        }
    }

    void snapshot_in_the_watch_modes_format()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("plc-1.json");
        Run run = cli({"snapshot", "plc-1", path});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out.trimmed(), path);
        const IoSnapshot snapshot = IoSnapshot::load(path);
        QCOMPARE(snapshot.controller(), QString("plc-1"));
        bool found = false;
        for (const SnapshotIo &io : snapshot.ios())
            if (io.name == "RTDValue_1") {
                found = true;
                // The snapshot keeps the IO's raw bytes, not a converted number.
                QCOMPARE(io.value.toByteArray(), QByteArray("\xd7\0\0\0", 4));
            }
        QVERIFY(found);
        run = cli({"snapshot", "plc-4", path, "--timeout", "1"});
        QCOMPARE(run.code, 3);
        // A path that cannot be written exits with 1, not the usage code 2.
        run = cli({"snapshot", "plc-1", dir.filePath("no/such/folder.json")});
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains("Cannot write the snapshot"), qPrintable(run.err));
    }

    // Both logs as plain text: escape sequences out, a character cut between blocks whole.
    void log_once_and_followed()
    {
        // The app log gets ANSI colour sequences and a UTF-8 é. The output must drop the sequences
        // and keep the é.
        fleet_.control(1, "append_log", {"app", QByteArray("started \x1b[31mred\x1b[0m \xc3\xa9\n")});
        // The daemon log is filled to 40000 characters; --service reads that log, and all of it
        // must come out.
        fleet_.control(1, "fill_log", {"daemon", 40000});
        Run run = cli({"log", "plc-1"});
        QCOMPARE(run.code, 0);
        QVERIFY2(run.out.endsWith("started red \u00e9\n"), qPrintable(run.out));
        run = cli({"log", "plc-1", "--service"});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out.size(), 40000);
        QVERIFY(run.out.startsWith("line 00000000 of a long log\n"));
        fleet_.control(1, "set_log_unreadable", {"app", true});
        run = cli({"log", "plc-1"});
        fleet_.control(1, "set_log_unreadable", {"app", false});
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains("cannot read its log"), qPrintable(run.err));
        QCOMPARE(cli({"log", "plc-4", "--timeout", "1"}).code, 3);
        // --json is not accepted by log and counts as a usage error.
        QCOMPARE(cli({"log", "plc-1", "--json"}).code, 2);

        QProcess follow;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config_.path());
        follow.setProcessEnvironment(env);
        follow.start(QStringLiteral(PELLICON_CLI), {"log", "plc-1", "--follow"});
        QVERIFY(follow.waitForStarted());
        // Each try waits up to 100 ms for output, then peeks at up to 1 MiB without consuming it.
        // The whole output so far is checked each time, for up to 10 seconds.
        QTRY_VERIFY_WITH_TIMEOUT((follow.waitForReadyRead(100), follow.peek(1 << 20).contains("red")), 10000);
        fleet_.control(1, "append_log", {"app", "later line\n"});
        QTRY_VERIFY_WITH_TIMEOUT((follow.waitForReadyRead(100), follow.peek(1 << 20).contains("later line\n")), 10000);
        // --follow keeps running after new lines arrive, so the process is killed here instead of
        // being waited for.
        QCOMPARE(follow.state(), QProcess::Running);
        follow.kill();
        follow.waitForFinished();
    }

    // SSH: the password from standard input; an unknown host key only with permission.
    void ssh_host_keys()
    {
        SshServer ssh;
        // The test is skipped, not failed, when the local SSH server cannot start.
        if (!ssh.start())
            QSKIP("The test SSH server did not start");
        QTemporaryDir known;
        const QString known_hosts = known.filePath("known_hosts");
        // Controller 0 is reached through the SSH tunnel, with a three-second timeout, in folder
        // "Far".
        OrvoSettings record = fleet_.record(0, "Far", 3);
        record.ssh_use_tunnel = true;
        record.ssh_port = ssh.port();
        record.ssh_user = ssh.user();
        // The known-hosts file is set to a path in a temporary folder, so keys accepted here go
        // nowhere else.
        save({record}, {{"ssh/known_hosts_file", known_hosts}});
        const QByteArray password = ssh.password().toUtf8() + '\n';

        Run run = cli({"status", "--password-stdin"}, password);
        // An unknown host key without permission exits with 3, shows the fingerprint or says the
        // key is unknown, and writes nothing to known_hosts.
        QCOMPARE(run.code, 3);
        QVERIFY2(run.out.contains(ssh.fingerprint()) || run.out.contains("unknown", Qt::CaseInsensitive), qPrintable(run.out));
        QVERIFY(!QFile::exists(known_hosts) || QFile(known_hosts).size() == 0);

        // With --accept-new-host-key the key is written to known_hosts and the status goes
        // through.
        run = cli({"status", "--password-stdin", "--accept-new-host-key", "--json"}, password);
        QCOMPARE(run.code, 0);
        QCOMPARE(QJsonDocument::fromJson(run.out.toUtf8()).array()[0].toObject()["state"].toString(), QString("stopped"));
        QVERIFY(QFile(known_hosts).size() > 0);

        // Known now: no permission needed; a wrong password is refused.
        QCOMPARE(cli({"start", "--password-stdin", "Far/"}, password).code, 0);
        // The start really reached controller 0, which now reports exit code -1.
        QCOMPARE(fleet_.control(0, "state").toMap()["exitcode"].toInt(), -1);
        run = cli({"stop", "--password-stdin", "Far/"}, "wrong\n");
        QCOMPARE(run.code, 3);
        QVERIFY2(run.out.contains("rejected"), qPrintable(run.out));
        // Without a password at all.
        run = cli({"stop", "Far/"});
        QCOMPARE(run.code, 3);
        QVERIFY2(run.out.contains("--password-stdin"), qPrintable(run.out));

        // A changed key is refused, also with permission for new keys.
        QFile file(known_hosts);
        QVERIFY(file.open(QIODevice::WriteOnly));
        SshServer other;
        QVERIFY(other.start());
        // The entry for this host and port now holds the other server's key, so the real server's
        // key no longer matches.
        file.write(QString("[127.0.0.1]:%1 %2\n").arg(ssh.port()).arg(other.public_key()).toUtf8());
        file.close();
        run = cli({"status", "--password-stdin", "--accept-new-host-key"}, password);
        QCOMPARE(run.code, 3);
        QVERIFY2(run.out.contains("changed", Qt::CaseInsensitive) || run.out.contains("differ", Qt::CaseInsensitive), qPrintable(run.out));
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
