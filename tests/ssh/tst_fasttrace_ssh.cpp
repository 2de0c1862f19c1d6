// The trend's fast trace on a connection through the SSH tunnel: the image server is reached over
// a forward of its own on the same SSH connection, opened when the trace starts; a forward that
// the SSH server refuses, or an image server that is not there, is said, and the 200 ms passes
// go on.
#include "connection/ConnectionManager.h"
#include "connection/SSHLocalTunnel.h"
#include "connection/SettingsStore.h"
#include "support/BoxRecorder.h"
#include "support/Emulator.h"
#include "support/SshServer.h"
#include "watch/DebugControl.h"
#include "watch/TrendWindow.h"

#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

// Runs the trend's fast trace over an SSH tunnel for three data rows. The emulator is shared by
// all rows, while each row gets its own SSH server and connection manager.
class TestFastTraceSsh : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Started once in initTestCase() and reused by every row.
    Emulator emulator_;

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("config"))));
        QVERIFY(emulator_.start());
    }

    void traces_through_the_tunnel_data()
    {
        QTest::addColumn<bool>("forbidden");
        QTest::addColumn<bool>("server_there");
        QTest::newRow("forwarded") << false << true;
        QTest::newRow("the SSH server forbids the forward") << true << true;
        QTest::newRow("no image server on the controller") << false << false;
    }
    void traces_through_the_tunnel()
    {
        QFETCH(bool, forbidden);
        QFETCH(bool, server_there);
        SshServer ssh;
        QStringList switches{QStringLiteral("--password"), ssh.password()};
        // With --forbid-port the SSH server refuses forwards to the emulator's image port.
        if (forbidden)
            switches << QStringLiteral("--forbid-port") << QString::number(emulator_.procimg_port());
        QVERIFY(ssh.start(switches));
        ConnectionManager manager;
        SshTunnelOptions options;
        options.known_hosts_file = dir_.filePath(QStringLiteral("known_hosts"));
        manager.set_tunnel_opener(make_ssh_tunnel_opener([](const HostKeyInfo &) { return true; }, options));
        // The manager is handed to set_cm here and taken back with nullptr before it goes out of
        // scope at the end of the row.
        set_cm(&manager);
        OrvoSettings record = emulator_.tcp_record();
        record.ssh_use_tunnel = true;
        record.ssh_port = ssh.port();
        record.ssh_user = ssh.user();
        QVERIFY(manager.kelmond_connect(record, ssh.password()));

        // Listening and then closing yields a port that was just free, to use where no image
        // server answers.
        QTcpServer probe;  // a port where nothing listens, once closed
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const int image_port = server_there ? emulator_.procimg_port() : probe.serverPort();
        probe.close();
        // The trace's forward aims at the port stored under this key; the setting is removed at
        // the end of the row.
        settings().setValue(QStringLiteral("trend/image_server_port"), image_port);
        BoxRecorder boxes;
        // Every message box is answered with OK, and its text is recorded in shown.
        boxes.answer = QMessageBox::Ok;
        {
            // The panel and its trend window live only inside this block, so they are gone before
            // the remote call and the disconnect below.
            DebugControl panel;
            QVERIFY(panel.reload_devices());
            QVERIFY(panel.add_to_trend(32, QStringLiteral("InputValue_1")));
            TrendWindow *trend = panel.trend_window();
            auto *fast = trend->findChild<QPushButton *>(QStringLiteral("btn_fast"));
            QVERIFY(fast && fast->isEnabled());
            fast->click();
            if (!forbidden && server_there) {
                // Success means more than 100 samples within 15 s and no message box; the second
                // click stops the trace.
                QTRY_VERIFY_WITH_TIMEOUT(trend->buffer().sample_count() > 100, 15000);
                QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.shown.join(QLatin1Char('\n'))));
                fast->click();
                QVERIFY(!trend->fast_tracing());
            } else {
                // On failure the trace stops by itself and exactly one box appears, naming the
                // tunnel, the address that could not be reached and the 200 ms polling that
                // continues.
                QTRY_VERIFY_WITH_TIMEOUT(!trend->fast_tracing(), 15000);
                QCOMPARE(boxes.shown.size(), 1);
                const QString &box = boxes.shown[0];
                QVERIFY2(box.contains(QStringLiteral("through the SSH tunnel")) && box.contains(QStringLiteral("cannot be reached"))
                             && box.contains(QStringLiteral("127.0.0.1:%1").arg(image_port)) && box.contains(QStringLiteral("every 200 ms")),
                         qPrintable(box));
                QVERIFY(!fast->isChecked());
            }
        }
        // The service's own forward was never disturbed.
        QCOMPARE(manager.call_remote_function(QStringLiteral("plcstart")), QVariant(0));
        settings().remove(QStringLiteral("trend/image_server_port"));
        manager.kelmond_disconnect();
        set_cm(nullptr);
    }
};

QTEST_MAIN(TestFastTraceSsh)
#include "tst_fasttrace_ssh.moc"
