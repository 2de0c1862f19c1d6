#include "connection/ConnectionManager.h"
#include "connection/SSHLocalTunnel.h"
#include "connection/ServerProxy.h"
#include "support/Emulator.h"
#include "support/OpenSshServer.h"
#include "support/SignalRecorder.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

Q_DECLARE_METATYPE(SSHLocalTunnel::RemoteTarget)

// The tunnel against OpenSSH's own server (a private sshd on loopback, logging in with a key
// made for the test): forwarding to TCP and to a Unix socket, remote commands, the sudo steps
// of enabling the service, and a changed host key. Skipped where sshd is not installed.
class TestSshTunnelOpenSsh : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    Emulator emulator_;
    OpenSshServer sshd_;

    QString known_hosts() const { return dir_.filePath(QStringLiteral("known_hosts")); }
    QString trace() const { return dir_.filePath(QStringLiteral("systemctl.trace")); }

    [[nodiscard]] bool write_file(const QString &path, const QByteArray &text, bool executable = false)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
            return false;
        file.close();
        return !executable || file.setPermissions(file.permissions() | QFile::ExeOwner);
    }

    // Remote commands find these first on their PATH: a sudo that wants the password "s3cret"
    // on standard input, and a systemctl that only leaves a trace.
    [[nodiscard]] bool write_stand_ins(const QString &bin)
    {
        return QDir().mkpath(bin)
               && write_file(bin + QStringLiteral("/sudo"),
                             "#!/bin/sh\n"
                             "case \"$1\" in\n"
                             "-n) echo 'sudo: a password is required' >&2; exit 1 ;;\n"
                             "-S) shift; read -r pw; [ \"$pw\" = s3cret ] || { echo 'Sorry, try again.' >&2; exit 1; }"
                             " ; exec \"$@\" ;;\n"
                             "esac\nexit 2\n",
                             true)
               && write_file(bin + QStringLiteral("/systemctl"),
                             "#!/bin/sh\necho \"$@\" > '" + QFile::encodeName(trace()) + "'\n", true);
    }

    std::unique_ptr<SSHLocalTunnel> tunnel_to(const SSHLocalTunnel::RemoteTarget &target)
    {
        auto tunnel = std::make_unique<SSHLocalTunnel>(target, QStringLiteral("127.0.0.1"), sshd_.port());
        tunnel->set_known_hosts_file(known_hosts());
        return tunnel;
    }
    int connect(SSHLocalTunnel &tunnel) { return tunnel.connect_by_keyfile(sshd_.user(), sshd_.key_file()); }

private slots:
    void initTestCase()
    {
        if (!OpenSshServer::available())
            QSKIP(qPrintable(OpenSshServer::unavailable_reason()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("config"))));
        const QString bin = dir_.filePath(QStringLiteral("bin"));
        QVERIFY(write_stand_ins(bin));
        QVERIFY(emulator_.start());
        QVERIFY(sshd_.start(bin));
    }
    void init() { QVERIFY(write_file(known_hosts(), sshd_.known_hosts_line().toUtf8())); }

    void forwards_xml_rpc_data()
    {
        QTest::addColumn<bool>("unix_socket");
        QTest::newRow("TCP port") << false;
        QTest::newRow("Unix socket") << true;
    }
    void forwards_xml_rpc()
    {
        QFETCH(bool, unix_socket);
        auto tunnel = tunnel_to(unix_socket ? SSHLocalTunnel::RemoteTarget(emulator_.unix_path())
                                            : SSHLocalTunnel::RemoteTarget(emulator_.tcp_port()));
        const int port = connect(*tunnel);
        QVERIFY(tunnel->connected());
        QCOMPARE(create_server_proxy(emulator_.tcp_record(), port)->call(QStringLiteral("version")).toString(),
                 QStringLiteral("1.4.2"));

        // Several local connections at once, each on its own channel, with answers larger than a
        // packet of the SSH library's reads.
        QCOMPARE(emulator_.failed_parallel_image_reads(port, 4, 50), 0);
    }

    // A forward opened on demand beside the listener's, as the fast trace opens one to the image
    // server: it answers the protocol's hash request; a port where nothing listens is refused
    // with the reason, and the tunnel stands.
    void forward_on_demand()
    {
        auto tunnel = tunnel_to(emulator_.tcp_port());
        const int port = connect(*tunnel);
        const int fd = tunnel->open_forward(emulator_.procimg_port(), std::chrono::seconds(10));
        const timeval limit{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        char request[16] = {0x01, 'P', 'H'};
        request[15] = 0x17;
        QCOMPARE(::send(fd, request, sizeof request, MSG_NOSIGNAL), ssize_t(sizeof request));
        char hash[16];
        QCOMPARE(::recv(fd, hash, sizeof hash, MSG_WAITALL), ssize_t(sizeof hash));
        ::close(fd);

        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const int closed = probe.serverPort();
        probe.close();
        QString why;
        try {
            ::close(tunnel->open_forward(closed, std::chrono::seconds(10)));
        } catch (const std::runtime_error &e) {
            why = QString::fromUtf8(e.what());
        }
        QVERIFY2(why.contains(QStringLiteral("127.0.0.1:%1").arg(closed)), qPrintable(why));
        QVERIFY(tunnel->connected());
        QCOMPARE(create_server_proxy(emulator_.tcp_record(), port)->call(QStringLiteral("version")).toString(),
                 QStringLiteral("1.4.2"));
    }

    void commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::addColumn<int>("status");
        QTest::newRow("output, error and status") << "echo out; echo err >&2; exit 3" << "" << "out\n" << "err\n" << 3;
        QTest::newRow("standard input") << "cat; echo" << "Grüße, Kelmond" << "Grüße, Kelmond\n" << "" << 0;
        QTest::newRow("input left unread") << "exit 4" << QString(3 * 1024 * 1024, QLatin1Char('x')) << "" << "" << 4;
    }
    void commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, input);
        auto tunnel = tunnel_to(emulator_.tcp_port());
        connect(*tunnel);
        const auto result = tunnel->send_cmd(command, 20, input);
        QVERIFY(result);
        QTEST(result->standard_output, "out");
        QTEST(result->standard_error, "err");
        QTEST(result->exit_status, "status");
    }

    // The connect steps of enabling the service run their sudo commands over OpenSSH's exec
    // channels: a refused "sudo -n", then "sudo -S" with the password on standard input.
    void enabling_the_service_with_sudo_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("right password") << "s3cret" << true;
        QTest::newRow("wrong password") << "wrong" << false;
    }
    void enabling_the_service_with_sudo()
    {
        QFETCH(QString, password);
        QFETCH(bool, enabled);
        QFile::remove(trace());
        ConnectionManager manager;
        SignalRecorder signals_(manager);
        manager.set_tunnel_opener([this](const TunnelTarget &target, const QString &, const QString &) {
            auto tunnel = tunnel_to(target.remote_port);
            connect(*tunnel);
            return tunnel;
        });
        OrvoSettings record = emulator_.tcp_record();
        record.ssh_use_tunnel = true;
        record.ssh_port = sshd_.port();
        record.ssh_user = sshd_.user();
        record.ssh_enable_kelmond = true;
        QCOMPARE(manager.kelmond_connect(record, password), enabled);
        QCOMPARE(QFile::exists(trace()), enabled);
        if (enabled) {
            QFile file(trace());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("enable --now kelmond\n"));
            manager.kelmond_disconnect();
        } else {
            QVERIFY(signals_.wait_for([&] { return !signals_.of(QStringLiteral("connect_error")).isEmpty(); }));
            QCOMPARE(signals_.of(QStringLiteral("connect_error")).first().args[2].toInt(),
                     int(ConnectionFail::NO_XML_RPC_VIA_TUNNEL));
        }
    }

    void changed_host_key_refused()
    {
        // The list holds another key for the server's address.
        QVERIFY(write_file(known_hosts(),
                           QByteArray("[127.0.0.1]:") + QByteArray::number(sshd_.port())
                               + " ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl\n"));
        auto tunnel = tunnel_to(emulator_.tcp_port());
        int asked = 0;
        tunnel->set_host_key_verifier([&](const HostKeyInfo &) {
            ++asked;
            return true;
        });
        QString fingerprint;
        try {
            connect(*tunnel);
        } catch (const SshHostKeyChangedError &e) {
            fingerprint = e.fingerprint;
        }
        QCOMPARE(fingerprint, sshd_.fingerprint());
        QCOMPARE(asked, 0);
        QVERIFY(!tunnel->connected());
    }
};

QTEST_GUILESS_MAIN(TestSshTunnelOpenSsh)
#include "tst_sshtunnel_openssh.moc"
