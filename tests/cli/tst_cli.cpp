// pellicon-cli as scripts run it: a child process on a settings store of its own, against a
// fleet of the emulator and the test SSH server.
#include "support/EmulatorFleet.h"
#include "support/SshServer.h"

#include "connection/SettingsStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

struct Run {
    int code = -1;
    QString out;
    QString err;
};

}  // namespace

class TestCli : public QObject {
    Q_OBJECT

    QTemporaryDir config_;
    EmulatorFleet fleet_;

    // Stores the records as the program's saved connections, in this order.
    void save(QList<OrvoSettings> records, const QMap<QString, QVariant> &extra = {})
    {
        SettingsStore store(QString::fromLatin1(SETTINGS_ORGANISATION), QString::fromLatin1(SETTINGS_APPLICATION));
        replace_all_orvo_settings(records, store);
        for (auto it = extra.begin(); it != extra.end(); ++it)
            store.setValue(it.key(), it.value());
        store.sync();
    }

    Run cli(const QStringList &args, const QByteArray &input = {})
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config_.path());
        // No credential store in these tests: SSH passwords come from standard input.
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(PELLICON_CLI), args);
        process.write(input);
        process.closeWriteChannel();
        if (!process.waitForFinished(60000))
            process.kill();
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    QList<OrvoSettings> fleet_records(int timeout_s = 2)
    {
        QList<OrvoSettings> records;
        for (int n = 0; n < fleet_.count(); ++n)
            records.append(fleet_.record(n, n < 3 ? QStringLiteral("Hall A") : QStringLiteral("Hall B"), timeout_s));
        return records;
    }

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
        QVERIFY(fleet_.start(5, {{4, "hang"}}));
    }

    void init()
    {
        save(fleet_records());
        for (int n = 0; n < 4; ++n) {
            fleet_.control(n, "set_exitcode", {0});
            fleet_.control(n, "misbehave", {"", 0});
        }
        calls_everywhere();
    }

    // Whatever is wrong with the command line, nothing reaches a controller.
    void usage_errors_send_nothing_data()
    {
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
        QCOMPARE(run.code, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        QCOMPARE(calls_everywhere(), QStringList());
    }

    void ambiguous_name_sends_nothing()
    {
        QList<OrvoSettings> records = fleet_records();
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
        for (const char *command : {"list", "status", "start", "stop", "restart"}) {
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
        QVERIFY(run.out.contains("Exit status: 0 all done"));
    }

    void list_as_text_and_json()
    {
        QList<OrvoSettings> records = fleet_records();
        records[1].name = "name\twith\ncontrols";
        save(records);
        Run run = cli({"list", "Hall A/"});
        QCOMPARE(run.code, 0);
        const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[0].startsWith("NAME"));
        QVERIFY(lines[2].startsWith("name with controls  Hall A  127.0.0.1"));
        // Columns line up: every row's folder starts where the header's does.
        for (const QString &line : lines.mid(1))
            QCOMPARE(line.indexOf("Hall A"), lines[0].indexOf("FOLDER"));

        run = cli({"list", "--json"});
        QCOMPARE(run.code, 0);
        const QJsonArray array = QJsonDocument::fromJson(run.out.toUtf8()).array();
        QCOMPARE(array.size(), 5);
        QCOMPARE(array[1].toObject()["name"].toString(), QString("name\twith\ncontrols"));
        QCOMPARE(array[4].toObject()["port"].toInt(), fleet_.tcp_port(4));
        QCOMPARE(array[4].toObject()["via"].toString(), QString("tcp"));
    }

    void status_exit_codes_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("misbehaviour");  // of controller 0
        QTest::addColumn<int>("code");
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
        fleet_.control(1, "set_exitcode", {-1});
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
        fleet_.control(2, "set_exitcode", {-15});
        const Run run = cli({"status", "Hall A/", "plc-4", "--timeout=1"});
        QCOMPARE(run.code, 3);
        const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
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
        fleet_.control(1, "set_xmlmodus", {0});
        Run run = cli({"start", "Hall A/", "plc-3", "--json"});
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
        QCOMPARE(calls_everywhere(), QStringList({"plcstop", "plcstart"}));
    }

    void download_archives()
    {
        QTemporaryDir target;
        Run run = cli({"download", "plc-1", target.path()});
        QCOMPARE(run.code, 0);
        QFile zip(target.filePath("plc-1.zip"));
        QVERIFY(zip.open(QIODevice::ReadOnly));
        QVERIFY(zip.readAll().startsWith("PK"));
        QCOMPARE(run.out.trimmed(), zip.fileName());

        run = cli({"download", "plc-1", target.path(), "--format", "tgz", "--lumexa", "--json"});
        QCOMPARE(run.code, 0);
        QFile tgz(target.filePath("plc-1.tgz"));
        QVERIFY(tgz.open(QIODevice::ReadOnly));
        QVERIFY(tgz.readAll().startsWith("\x1f\x8b"));
        QCOMPARE(QJsonDocument::fromJson(run.out.toUtf8()).object()["bytes"].toInt(), int(tgz.size()));

        QCOMPARE(cli({"download", "Hall A/", target.path()}).code, 2);
        QCOMPARE(cli({"download", "plc-1", target.filePath("missing")}).code, 2);
        QCOMPARE(cli({"download", "plc-1", target.path(), "--format", "rar"}).code, 2);
        QCOMPARE(calls_everywhere(), QStringList({"plcdownload", "plcdownload"}));
        run = cli({"download", "plc-4", target.path(), "--timeout", "1"});
        QCOMPARE(run.code, 3);
        QVERIFY(!QFile::exists(target.filePath("plc-4.zip")));
    }

    // SSH: the password from standard input; an unknown host key only with permission.
    void ssh_host_keys()
    {
        SshServer ssh;
        if (!ssh.start())
            QSKIP("The test SSH server did not start");
        QTemporaryDir known;
        const QString known_hosts = known.filePath("known_hosts");
        OrvoSettings record = fleet_.record(0, "Far", 3);
        record.ssh_use_tunnel = true;
        record.ssh_port = ssh.port();
        record.ssh_user = ssh.user();
        save({record}, {{"ssh/known_hosts_file", known_hosts}});
        const QByteArray password = ssh.password().toUtf8() + '\n';

        Run run = cli({"status", "--password-stdin"}, password);
        QCOMPARE(run.code, 3);
        QVERIFY2(run.out.contains(ssh.fingerprint()) || run.out.contains("unknown", Qt::CaseInsensitive), qPrintable(run.out));
        QVERIFY(!QFile::exists(known_hosts) || QFile(known_hosts).size() == 0);

        run = cli({"status", "--password-stdin", "--accept-new-host-key", "--json"}, password);
        QCOMPARE(run.code, 0);
        QCOMPARE(QJsonDocument::fromJson(run.out.toUtf8()).array()[0].toObject()["state"].toString(), QString("stopped"));
        QVERIFY(QFile(known_hosts).size() > 0);

        // Known now: no permission needed; a wrong password is refused.
        QCOMPARE(cli({"start", "--password-stdin", "Far/"}, password).code, 0);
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
        file.write(QString("[127.0.0.1]:%1 %2\n").arg(ssh.port()).arg(other.public_key()).toUtf8());
        file.close();
        run = cli({"status", "--password-stdin", "--accept-new-host-key"}, password);
        QCOMPARE(run.code, 3);
        QVERIFY2(run.out.contains("changed", Qt::CaseInsensitive) || run.out.contains("differ", Qt::CaseInsensitive), qPrintable(run.out));
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
