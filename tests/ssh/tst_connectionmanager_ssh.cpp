/*
 * Exercises ConnectionManager end to end through a real SshServer that fronts a real Emulator.
 * Each test gets a fresh emulator and SSH server from init(), and cleanup() tears them down again.
 * manager() wraps the SSH tunnel opener so that host-key checks and, when asked, tunnel openings
 * can be counted. record() turns the emulator's TCP record into one that travels over SSH. The
 * server rewrites /etc/kelmond/ in commands to a temporary folder, so a kelmond.conf written there
 * by write_config is the remote configuration the manager reads. Failures are read back from
 * recorded connect_error signals through error_of().
 */
#include "connection/ConnectionManager.h"
#include "connection/SSHLocalTunnel.h"
#include "support/Emulator.h"
#include "support/SignalRecorder.h"
#include "support/SshServer.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

// The connection manager through a real SSH server to the real emulator: the connect steps over
// SSH, the remote configuration, enabling the service, and rebuilding a lost tunnel.
class TestConnectionManagerSsh : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Recreated for every test in init() and destroyed in cleanup() after the SSH server.
    std::unique_ptr<Emulator> emulator_;
    // Replaced by start_ssh() in init(); some tests stop it and start it again on the same port
    // with other switches.
    std::unique_ptr<SshServer> ssh_;
    // Incremented by the host-key verifier of every tunnel that manager() builds, and reset to
    // zero in init().
    int verifier_calls_ = 0;

    // The trailing slash matters: callers append file names directly, and the rewrite rule maps
    // the prefix /etc/kelmond/ onto exactly this string.
    QString etc() const { return dir_.filePath(QStringLiteral("etc/kelmond/")); }

    // The controller's files live under our folder: the server rewrites the paths of commands.
    bool start_ssh()
    {
        // A new server object for each test, so no switches carry over from a test that restarted
        // it.
        ssh_ = std::make_unique<SshServer>();
        // The rewrite switch maps command paths that begin with /etc/kelmond/ onto etc(), so
        // remote reads of the configuration find the file that write_config() left there.
        return ssh_->start({QStringLiteral("--password"), ssh_->password(), QStringLiteral("--rewrite"),
                            QStringLiteral("/etc/kelmond/=") + etc()});
    }

    [[nodiscard]] bool write_config(const QByteArray &text)
    {
        // The result of mkpath is not checked; if the folder cannot be made, the open below fails
        // and so does the whole call.
        QDir().mkpath(etc());
        QFile file(etc() + QStringLiteral("kelmond.conf"));
        // Truncate keeps the tail of an earlier, longer configuration from surviving. False when
        // the open fails or when fewer bytes than the text were written.
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
    }

    // `opened` (when given) counts the tunnels the manager asks for.
    std::unique_ptr<ConnectionManager> manager(int cycle_ms = 1000, std::atomic<int> *opened = nullptr)
    {
        // cycle_ms goes straight to the manager; the polling tests pass 50 so that failing rounds
        // pile up quickly.
        auto m = std::make_unique<ConnectionManager>(cycle_ms);
        SshTunnelOptions options;
        // The list lives in the class-wide temporary folder, so a key recorded in one test is
        // still there in later tests unless a test removes the file.
        options.known_hosts_file = dir_.filePath(QStringLiteral("known_hosts"));
        // The verifier accepts every key and only counts how often it was asked.
        TunnelOpener open = make_ssh_tunnel_opener(
            [this](const HostKeyInfo &) {
                ++verifier_calls_;
                return true;
            },
            options);
        // open is captured by value, so the wrapper stays valid after this function returns;
        // opened, when given, must outlive the manager.
        m->set_tunnel_opener([open, opened](const TunnelTarget &target, const QString &user, const QString &password) {
            if (opened)
                ++*opened;
            return open(target, user, password);
        });
        return m;
    }

    // Reads ssh_, so it must be called while the current server still exists and before that
    // server is stopped.
    OrvoSettings record() const
    {
        OrvoSettings r = emulator_->tcp_record();
        r.ssh_use_tunnel = true;
        r.ssh_port = ssh_->port();
        r.ssh_user = ssh_->user();
        return r;
    }

    // Waits, with the recorder's default limit, for a connect_error. It returns argument 1 of the
    // first one as the message and stores argument 2 as the failure kind. If none arrived, it
    // returns an empty string and leaves *kind untouched.
    static QString error_of(SignalRecorder &s, int *kind = nullptr)
    {
        s.wait_for([&] { return !s.of(QStringLiteral("connect_error")).isEmpty(); });
        const auto errors = s.of(QStringLiteral("connect_error"));
        if (errors.isEmpty())
            return {};
        if (kind)
            *kind = errors.first().args[2].toInt();
        return errors.first().args[1].toString();
    }

private slots:
    // Points XDG_CONFIG_HOME into the temporary folder, so settings stored by the code under test
    // stay out of the user's own configuration.
    void initTestCase() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("config")))); }

    void init()
    {
        // Removes the file left by the previous data row, so the row without a configuration
        // really finds none.
        QFile::remove(etc() + QStringLiteral("kelmond.conf"));
        verifier_calls_ = 0;
        emulator_ = std::make_unique<Emulator>();
        QVERIFY(emulator_->start());
        QVERIFY(start_ssh());
    }

    void cleanup()
    {
        // Order: the SSH server goes first, then the emulator it forwards to.
        ssh_.reset();
        emulator_.reset();
    }

    void connects_through_the_tunnel_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<bool>("through_socket");
        // Only the last row expects the socket to be used. It spells the key as BindIP and pads
        // the value with spaces, yet still expects the socket path to be taken.
        QTest::newRow("no configuration file") << QByteArray() << false;
        QTest::newRow("bound to an address") << QByteArray("[XMLRPC]\nbindip = 127.0.0.1\n") << false;
        QTest::newRow("no XMLRPC section") << QByteArray("[PLC]\nautostart = 1\n") << false;
        QTest::newRow("not a configuration") << QByteArray("just some text\n") << false;
        QTest::newRow("socket path") << QByteArray("[XMLRPC]\nBindIP =  SOCKET_PATH  \n") << true;
    }

    void connects_through_the_tunnel()
    {
        QFETCH(QByteArray, config);
        QFETCH(bool, through_socket);
        // replace() edits config in place, putting the emulator's Unix socket path where
        // SOCKET_PATH stands.
        if (!config.isEmpty())
            QVERIFY(write_config(config.replace("SOCKET_PATH", QFile::encodeName(emulator_->unix_path()))));
        auto m = manager();
        OrvoSettings r = record();
        // Nothing listens on the TCP port of a service bound to its socket: only the socket answers.
        if (through_socket)
            r.port = 1;
        // kelmond_connect returns true only when the whole connect sequence succeeded.
        QVERIFY(m->kelmond_connect(r, ssh_->password()));
        QCOMPARE(m->xml_mode(), 4);
        QVERIFY(verifier_calls_ > 0);
        // A successful plcstart call returning 0 shows that remote calls really pass through the
        // tunnel.
        QCOMPARE(m->call_remote_function(QStringLiteral("plcstart")), QVariant(0));
        m->kelmond_disconnect();
    }

    void rejected_password_reports_ssh_auth()
    {
        auto m = manager();
        SignalRecorder s(*m);
        // The SSH server rejects this password, so the connect fails and a connect_error is
        // emitted.
        QVERIFY(!m->kelmond_connect(record(), QStringLiteral("wrong")));
        int kind = 0;
        QCOMPARE(error_of(s, &kind),
                 QStringLiteral("The combination of username and password was rejected by the SSH server.\n\nTry again."));
        QCOMPARE(kind, int(ConnectionFail::SSH_AUTH));
    }

    void unreachable_ssh_reports_ssh_connect()
    {
        auto m = manager();
        SignalRecorder s(*m);
        OrvoSettings r = record();
        // Stopped after record() has read the port, so the connect targets a port where no server
        // is listening any more.
        ssh_->stop();
        QVERIFY(!m->kelmond_connect(r, ssh_->password()));
        int kind = 0;
        QVERIFY(error_of(s, &kind).startsWith(QStringLiteral("Cannot connect to SSH server:\n\n")));
        QCOMPARE(kind, int(ConnectionFail::SSH_CONNECT));
    }

    // The tunnel stands but nothing answers behind it; enabling the service then fails because
    // sudo is refused, and the attempt's tunnel is closed.
    void service_not_answering_through_the_tunnel()
    {
        auto m = manager();
        SignalRecorder s(*m);
        OrvoSettings r = record();
        // The SSH side works, but the forwarded target port has no listener.
        r.port = 1;  // nothing listens there
        QVERIFY(!m->kelmond_connect(r, ssh_->password()));
        int kind = 0;
        QVERIFY(error_of(s, &kind).startsWith(QStringLiteral("Cannot connect to Kelmond service through SSH tunnel.")));
        QCOMPARE(kind, int(ConnectionFail::NO_XML_RPC_VIA_TUNNEL));

        // Cleared so that error_of() sees the second attempt's error first, not the one from the
        // first attempt.
        s.clear();
        r.ssh_enable_kelmond = true;
        ssh_->stop();
        // The same controller (same host key), now with a sudo that refuses the password.
        QVERIFY(ssh_->start({QStringLiteral("--password"), ssh_->password(), QStringLiteral("--rewrite"),
                             QStringLiteral("sudo =false ")},
                            r.ssh_port));
        QVERIFY(!m->kelmond_connect(r, ssh_->password()));
        QCOMPARE(error_of(s, &kind),
                 QStringLiteral("Can not activate Kelmond on remote Orvo.\nSudo authentification failed for user %1. "
                                "Please activate Kelmond manually via Cockpit or CLI.")
                     .arg(ssh_->user()));
        // A failed enable is reported under the same kind as a service that does not answer.
        QCOMPARE(kind, int(ConnectionFail::NO_XML_RPC_VIA_TUNNEL));
    }

    void enabling_the_service_with_sudo()
    {
        auto m = manager();
        OrvoSettings r = record();
        r.ssh_enable_kelmond = true;
        ssh_->stop();
        // sudo needs no password here and the enabling command only leaves a trace.
        const QString trace = dir_.filePath(QStringLiteral("enabled"));
        // The first rewrite makes the passwordless sudo check succeed; the second turns the enable
        // command into a touch of the trace file.
        QVERIFY(ssh_->start({QStringLiteral("--password"), ssh_->password(), QStringLiteral("--rewrite"),
                             QStringLiteral("sudo -n true=true"), QStringLiteral("--rewrite"),
                             QStringLiteral("sudo systemctl enable --now kelmond=touch ") + trace},
                            r.ssh_port));
        QVERIFY(m->kelmond_connect(r, ssh_->password()));
        // The trace file exists only if the manager actually ran the enable command.
        QVERIFY(QFile::exists(trace));
        m->kelmond_disconnect();
    }

    void lost_tunnel_is_rebuilt_by_the_polling_loop()
    {
        // A 50 ms cycle, so the lost tunnel is noticed and rebuilt within the wait below.
        auto m = manager(50);
        SignalRecorder s(*m);
        // The polling loop is started before connecting and is stopped and waited for at the end
        // of the test.
        m->start();
        QVERIFY(m->kelmond_connect(record(), ssh_->password()));
        QVERIFY(s.wait_for_status(QStringLiteral("Not running")));
        // Cuts the SSH connection under the tunnel; a count above zero proves there was one to
        // cut.
        QVERIFY(ssh_->drop_connections() > 0);
        QVERIFY(s.wait_for([&] { return !s.of(QStringLiteral("connection_recovered")).isEmpty(); }, 30000));
        // After the rebuild the status returns to the value it had before the drop, and remote
        // calls work again.
        QVERIFY(s.wait_for_status(QStringLiteral("Not running")));
        QCOMPARE(m->call_remote_function(QStringLiteral("plcstart")), QVariant(0));
        m->kelmond_disconnect();
        m->stop();
        QVERIFY(m->wait(10000));
    }

    // The controller comes back on the same port with another host key: the rebuild is refused,
    // the user is told once, with host and new fingerprint, and the manager stops trying.
    void changed_host_key_stops_the_rebuild()
    {
        // Atomic, because it is read here while the manager's opener may be incrementing it.
        std::atomic<int> opened{0};
        auto m = manager(50, &opened);
        SignalRecorder s(*m);
        m->start();
        const OrvoSettings r = record();
        QVERIFY(m->kelmond_connect(r, ssh_->password()));
        QVERIFY(s.wait_for_status(QStringLiteral("Not running")));

        // Destroying the server closes its connections; the impostor then takes the same port with
        // a different host key.
        ssh_.reset();  // its connections go with it
        SshServer impostor;
        QVERIFY(impostor.start({QStringLiteral("--password"), impostor.password(), QStringLiteral("--rewrite"),
                                QStringLiteral("/etc/kelmond/=") + etc()},
                               r.ssh_port));
        QVERIFY(!impostor.fingerprint().isEmpty());
        // Collects only the observed connection errors whose text mentions the host key.
        const auto key_messages = [&] {
            QStringList found;
            for (const auto &entry : s.of(QStringLiteral("connection_error_observed")))
                if (entry.args[0].toString().contains(QStringLiteral("host key")))
                    found << entry.args[0].toString();
            return found;
        };
        QVERIFY(s.wait_for([&] { return !key_messages().isEmpty(); }, 30000));
        QCOMPARE(key_messages().first(),
                 QStringLiteral("The SSH host key of 127.0.0.1:%1 has changed; its new fingerprint is %2. The connection "
                                "was refused and is not retried: check the key, then connect again.")
                     .arg(r.ssh_port)
                     .arg(impostor.fingerprint()));

        // Ten more failing polling rounds: no further attempt, no further message.
        const int attempts = opened;
        const int rounds = s.of(QStringLiteral("status_changed")).size();
        QVERIFY(s.wait_for([&] { return s.of(QStringLiteral("status_changed")).size() >= rounds + 10; }));
        QCOMPARE(s.last_status().first, QStringLiteral("Server error"));
        QCOMPARE(opened.load(), attempts);
        QCOMPARE(key_messages().size(), 1);
        // The last observed error is still the key message, so nothing else was reported after it.
        QCOMPARE(s.of(QStringLiteral("connection_error_observed")).constLast().args[0].toString(), key_messages().first());
        QVERIFY(s.of(QStringLiteral("connection_recovered")).isEmpty());

        // Once the user has dealt with the key, connecting again works, and so do rebuilds.
        QFile::remove(dir_.filePath(QStringLiteral("known_hosts")));
        QVERIFY(m->kelmond_connect(r, impostor.password()));
        QVERIFY(s.wait_for_status(QStringLiteral("Not running")));
        QVERIFY(impostor.drop_connections() > 0);
        QVERIFY(s.wait_for([&] { return !s.of(QStringLiteral("connection_recovered")).isEmpty(); }, 30000));
        m->kelmond_disconnect();
        m->stop();
        QVERIFY(m->wait(10000));
    }
};

QTEST_GUILESS_MAIN(TestConnectionManagerSsh)
#include "tst_connectionmanager_ssh.moc"
