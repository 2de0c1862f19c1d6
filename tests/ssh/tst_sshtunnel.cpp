/*
 * Tests SSHLocalTunnel and make_ssh_tunnel_opener against real SshServer processes on loopback
 * that forward to a real Emulator. The emulator and the main server are started once; each test
 * gets a fresh temporary folder for known-hosts lists and keys. trusting() writes the list,
 * tunnel_to() builds a tunnel that uses it, and connect() logs in with the main server's
 * credentials and returns the local port. outcome_of() sorts exceptions into kinds. The tests
 * cover forwarding, on-demand forwards driven by raw sockets, remote commands, credentials, time
 * limits, host-key checks and key files.
 */
#include "connection/SSHLocalTunnel.h"
#include "connection/ServerProxy.h"
#include "support/Emulator.h"
#include "support/SshServer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>

// Registers the target type so it can be a QTest data column.
Q_DECLARE_METATYPE(SSHLocalTunnel::RemoteTarget)

namespace {

// How a connect ended, by the kind of error it threw.
struct Outcome {
    enum Kind { OK, AUTH, TIMEOUT, OTHER } kind = OK;
    QString text;
};

// The two specific error types are tried first. Any other std::runtime_error becomes OTHER, and
// exceptions of other types are not caught here.
template <class F>
Outcome outcome_of(F &&connect)
{
    try {
        connect();
        return {};
    } catch (const SshAuthError &e) {
        return {Outcome::AUTH, QString::fromUtf8(e.what())};
    } catch (const SshTimeoutError &e) {
        return {Outcome::TIMEOUT, QString::fromUtf8(e.what())};
    } catch (const std::runtime_error &e) {
        return {Outcome::OTHER, QString::fromUtf8(e.what())};
    }
}

// Returns the message send_cmd throws, or an empty string if it threw nothing.
QString not_connected_error(SSHLocalTunnel &tunnel)
{
    try {
        tunnel.send_cmd(QStringLiteral("true"));
    } catch (const std::runtime_error &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// Exactly `size` bytes from `fd`, or what came before it ended or went quiet for 5 seconds.
QByteArray receive(int fd, int size)
{
    // n <= 0 covers an orderly close, an error, and a receive timeout. The 5 seconds hold only
    // because image_via() sets SO_RCVTIMEO first.
    QByteArray data;
    char buf[4096];
    while (data.size() < size) {
        // Never asks for more than the remaining bytes, so bytes beyond size stay in the socket.
        const ssize_t n = ::recv(fd, buf, std::min<size_t>(sizeof buf, size_t(size - data.size())), 0);
        if (n <= 0)
            break;
        data.append(buf, int(n));
    }
    return data;
}

// The whole process image through the image server's protocol on `fd`: the configuration's hash
// first, as a client starts, then one read. Empty when the server did not answer so.
QByteArray image_via(int fd)
{
    // Without this limit, a server that never answers would block receive() forever.
    const timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // A 16-byte header; the bytes not set here are zero because of the brace initialization. The
    // reply to it must be exactly 16 bytes.
    char header[16] = {0x01, 'P', 'H'};
    header[15] = 0x17;
    // MSG_NOSIGNAL makes a closed peer an error return instead of SIGPIPE.
    if (::send(fd, header, sizeof header, MSG_NOSIGNAL) != sizeof header || receive(fd, 16).size() != 16)
        return {};
    // The second request reuses the header, changing bytes 1 and 2 and copying the 16-bit 4096 to
    // offset 5 in host byte order.
    header[1] = 'D';
    header[2] = 'A';
    const quint16 length = 4096;
    std::memcpy(&header[5], &length, 2);
    if (::send(fd, header, sizeof header, MSG_NOSIGNAL) != sizeof header)
        return {};
    const QByteArray image = receive(fd, 4096);
    // Anything short of a full 4096 bytes counts as no answer.
    return image.size() == 4096 ? image : QByteArray();
}

}  // namespace

// The tunnel against a real SSH server on loopback, forwarding to the real controller emulator.
class TestSshTunnel : public QObject {
    Q_OBJECT

    Emulator emulator_;
    // Started once in initTestCase() and shared by the tests that do not build a server of their
    // own.
    SshServer server_;
    std::unique_ptr<QTemporaryDir> dir_;  // one per test: known-hosts lists and keys

    // Tunnels get this path even before the file exists.
    QString known_hosts_path() const { return dir_->filePath(QStringLiteral("known_hosts")); }

    // A known-hosts list that trusts the given servers.
    QString trusting(std::initializer_list<const SshServer *> servers)
    {
        QFile file(known_hosts_path());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        for (const SshServer *server : servers)
            file.write(server->known_hosts_line().toUtf8());
        return file.fileName();
    }

    std::unique_ptr<SSHLocalTunnel> tunnel_to(SSHLocalTunnel::RemoteTarget target, const SshServer &server)
    {
        // The host and port are the SSH server's; target is what the tunnel forwards to on the far
        // side.
        auto tunnel = std::make_unique<SSHLocalTunnel>(target, QStringLiteral("127.0.0.1"), server.port());
        tunnel->set_known_hosts_file(known_hosts_path());
        return tunnel;
    }
    std::unique_ptr<SSHLocalTunnel> trusted_tunnel()
    {
        trusting({&server_});
        return tunnel_to(emulator_.tcp_port(), server_);
    }
    // Returns the local port the tunnel listens on.
    int connect(SSHLocalTunnel &tunnel) { return tunnel.connect_by_credentials(server_.user(), server_.password()); }

    QString version_via(int port)
    {
        return create_server_proxy(emulator_.tcp_record(), port)->call(QStringLiteral("version")).toString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(emulator_.start());
        QVERIFY(server_.start());
    }
    void init()
    {
        // A fresh folder per test, so keys trusted or recorded in one test never decide another.
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }

    void forwards_xml_rpc_data()
    {
        QTest::addColumn<bool>("unix_socket");
        QTest::newRow("TCP port") << false;
        QTest::newRow("Unix socket") << true;
    }
    void forwards_xml_rpc()
    {
        QFETCH(bool, unix_socket);
        trusting({&server_});
        auto tunnel = tunnel_to(unix_socket ? SSHLocalTunnel::RemoteTarget(emulator_.unix_path())
                                            : SSHLocalTunnel::RemoteTarget(emulator_.tcp_port()),
                                server_);
        const int port = connect(*tunnel);
        QVERIFY(port > 0);
        QCOMPARE(tunnel->local_tunnel_port(), port);
        QVERIFY(tunnel->connected());

        auto proxy = create_server_proxy(emulator_.tcp_record(), port);
        QCOMPARE(proxy->call(QStringLiteral("version")).toString(), QStringLiteral("1.4.2"));
        QCOMPARE(proxy->call(QStringLiteral("get_procimg")).toByteArray().size(), 4096);

        // Every local connection is a channel of its own on the one SSH connection.
        QCOMPARE(emulator_.failed_parallel_image_reads(port, 4, 20), 0);
        QCOMPARE(proxy->call(QStringLiteral("version")).toString(), QStringLiteral("1.4.2"));
    }

    void refused_forward_keeps_the_tunnel_data()
    {
        QTest::addColumn<SSHLocalTunnel::RemoteTarget>("target");
        QTest::newRow("missing Unix socket") << SSHLocalTunnel::RemoteTarget(QStringLiteral("/nonexistent/kelmond.sock"));
        QTest::newRow("closed TCP port") << SSHLocalTunnel::RemoteTarget(1);
    }
    void refused_forward_keeps_the_tunnel()
    {
        QFETCH(SSHLocalTunnel::RemoteTarget, target);
        trusting({&server_});
        auto tunnel = tunnel_to(target, server_);
        const int port = connect(*tunnel);
        bool failed = false;
        try {
            // The forward is refused on the far side, so the call through it throws.
            version_via(port);
        } catch (const std::exception &) {
            failed = true;
        }
        QVERIFY(failed);
        // Only that one forwarded connection failed; the SSH connection stands.
        QVERIFY(tunnel->connected());
        // The second argument of send_cmd is a time limit; command_time_limit shows that a limit
        // of 1 stops a sleep 30.
        const auto result = tunnel->send_cmd(QStringLiteral("echo fine"), 20);
        QVERIFY(result);
        QCOMPARE(result->standard_output, QStringLiteral("fine\n"));
    }

    // A forward opened on demand reaches the controller's image server over the same SSH
    // connection, beside the listener's, and ends with the tunnel.
    void forward_on_demand_reaches_the_image_server()
    {
        // Puts two known bytes at offset 100 of the emulator's image, checked below in the image
        // read through the forward.
        emulator_.control(QStringLiteral("set_image"), {100, QByteArray("\x5a\xa5", 2)});
        auto tunnel = trusted_tunnel();
        const int port = connect(*tunnel);
        // Returns a socket descriptor that the caller owns and closes.
        const int fd = tunnel->open_forward(emulator_.procimg_port(), std::chrono::seconds(10));
        QVERIFY(fd >= 0);
        const QByteArray image = image_via(fd);
        QCOMPARE(image.size(), 4096);
        QCOMPARE(image.mid(100, 2), QByteArray("\x5a\xa5", 2));
        QCOMPARE(version_via(port), QStringLiteral("1.4.2"));

        tunnel->disconnect();
        char byte;
        // After the disconnect, recv returns 0: the forward's far end was closed in order.
        QCOMPARE(::recv(fd, &byte, 1, 0), ssize_t(0));
        ::close(fd);
        // Opening a forward on a disconnected tunnel throws.
        QVERIFY_EXCEPTION_THROWN(tunnel->open_forward(emulator_.procimg_port(), std::chrono::seconds(1)), std::runtime_error);
    }

    void refused_forward_on_demand_says_why_data()
    {
        QTest::addColumn<bool>("forbidden");
        QTest::newRow("nothing listens there") << false;
        QTest::newRow("the SSH server forbids it") << true;
    }
    // Either way the caller learns why at once, and the tunnel stands.
    void refused_forward_on_demand_says_why()
    {
        QFETCH(bool, forbidden);
        SshServer strict;
        // Both rows use this strict server; only the forbidden row asks for the forbidden port.
        QVERIFY(strict.start({QStringLiteral("--forbid-port"), QString::number(emulator_.procimg_port())}));
        trusting({&strict});
        auto tunnel = tunnel_to(emulator_.tcp_port(), strict);
        const int port = tunnel->connect_by_credentials(strict.user(), strict.password());
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const int remote_port = forbidden ? emulator_.procimg_port() : probe.serverPort();
        probe.close();
        QString why;
        try {
            ::close(tunnel->open_forward(remote_port, std::chrono::seconds(10)));
        } catch (const std::runtime_error &e) {
            why = QString::fromUtf8(e.what());
        }
        QVERIFY2(why.contains(QStringLiteral("127.0.0.1:%1").arg(remote_port)), qPrintable(why));
        QVERIFY(tunnel->connected());
        QCOMPARE(version_via(port), QStringLiteral("1.4.2"));
    }

    void commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::addColumn<int>("status");
        // Standard output and standard error stay apart, and the exit status comes back unchanged.
        QTest::newRow("exit status 1") << "echo out; echo err >&2; exit 1" << "" << "out\n" << "err\n" << 1;
        // Non-ASCII input makes the round trip intact through stdin and stdout.
        QTest::newRow("standard input") << "cat; echo" << "Grüße, Kelmond" << "Grüße, Kelmond\n" << "" << 0;
        // Empty input still closes stdin, so cat ends.
        QTest::newRow("no input ends at once") << "cat" << "" << "" << "" << 0;
        // Invalid UTF-8 bytes are dropped: "a\377b\303" becomes "ab", and "\342\202x" becomes "x".
        QTest::newRow("undecodable bytes dropped") << "printf 'a\\377b\\303'; printf '\\342\\202x' >&2" << "" << "ab"
                                                   << "x" << 0;
        // A 3 MiB input the command never reads must not keep the result, exit status 3, from
        // coming back.
        QTest::newRow("input left unread") << "exit 3" << QString(3 * 1024 * 1024, QLatin1Char('x')) << "" << ""
                                           << 3;
        QTest::newRow("sudo-style password on stdin") << "read pw; [ \"$pw\" = 'p w' ] && echo ok" << "p w\n" << "ok\n"
                                                      << "" << 0;
    }
    void commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, input);
        auto tunnel = trusted_tunnel();
        connect(*tunnel);
        const auto result = tunnel->send_cmd(command, 20, input);
        QVERIFY(result);
        QTEST(result->standard_output, "out");
        QTEST(result->standard_error, "err");
        QTEST(result->exit_status, "status");
    }

    // Commands mixed with forwarded calls start at once: the wake-up of each queued command must
    // survive the channel traffic around it (the worker's idle poll is a whole second long).
    void commands_beside_forwarded_calls()
    {
        auto tunnel = trusted_tunnel();
        auto proxy = create_server_proxy(emulator_.tcp_record(), connect(*tunnel));
        // Each command follows a call on a connection that then stays open; the command reports
        // when it started (server and test share this machine's clock).
        QList<qint64> delays;
        int wrong_answers = 0;
        for (int i = 0; i < 200; ++i) {
            if (proxy->call(QStringLiteral("get_procimg")).toByteArray().size() != 4096)
                ++wrong_answers;
            // date +%s%3N prints milliseconds since the epoch, so the delay is the remote start
            // time minus the time of asking; -1 marks a failed command.
            const qint64 asked = QDateTime::currentMSecsSinceEpoch();
            const auto result = tunnel->send_cmd(QStringLiteral("date +%s%3N"), 20);
            delays << (result ? result->standard_output.trimmed().toLongLong() - asked : -1);
        }
        QCOMPARE(wrong_answers, 0);
        QVERIFY(!delays.contains(-1));
        const qint64 worst = *std::max_element(delays.begin(), delays.end());
        // 500 ms is well under the one-second idle poll, so a lost wake-up would show here.
        QVERIFY2(worst < 500, qPrintable(QStringLiteral("a command started %1 ms after it was asked for").arg(worst)));
    }

    void large_command_streams()
    {
        // More than the SSH windows of both sides, in both directions at once.
        auto tunnel = trusted_tunnel();
        connect(*tunnel);
        QString input;
        // Builds a little over 5 MiB of numbered lines, which cat echoes back while input is still
        // being sent.
        for (int i = 0; input.size() < 5 * 1024 * 1024; ++i)
            input += QStringLiteral("line %1 of the input\n").arg(i);
        const auto result = tunnel->send_cmd(QStringLiteral("cat"), 60, input);
        QVERIFY(result);
        QCOMPARE(result->exit_status, 0);
        QCOMPARE(result->standard_output.size(), input.size());
        QVERIFY(result->standard_output == input);
    }

    void command_time_limit()
    {
        auto tunnel = trusted_tunnel();
        connect(*tunnel);
        // The timed-out command is expected to log this critical message.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Remote command 'sleep 30' failed: timed out")));
        // A command that runs past its limit gives an empty result, not an exception.
        QVERIFY(!tunnel->send_cmd(QStringLiteral("sleep 30"), 1));
        // The connection outlives the abandoned command.
        QVERIFY(tunnel->connected());
        const auto result = tunnel->send_cmd(QStringLiteral("echo still here"), 20);
        QVERIFY(result);
        QCOMPARE(result->standard_output, QStringLiteral("still here\n"));
        // The forward still works after the abandoned command.
        QCOMPARE(version_via(tunnel->local_tunnel_port()), QStringLiteral("1.4.2"));
    }

    void rejected_credentials_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("wrong password") << "pelli" << "wrong";
        QTest::newRow("empty password") << "pelli" << "";
        // An unknown user with a password counts as an authentication failure, just like a wrong
        // or empty password.
        QTest::newRow("unknown user") << "root" << "Corr3ct horse";
    }
    void rejected_credentials()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        auto tunnel = trusted_tunnel();
        const Outcome outcome = outcome_of([&] { tunnel->connect_by_credentials(user, password); });
        QCOMPARE(outcome.kind, Outcome::AUTH);
        QVERIFY(!tunnel->connected());
        // A failed login leaves no local port behind.
        QCOMPARE(tunnel->local_tunnel_port(), 0);
        // The same object connects once the credentials are right.
        QVERIFY(connect(*tunnel) > 0);
        QVERIFY(tunnel->connected());
    }

    void start_timeout()
    {
        SshServer stalling;
        // Started with start_stalling, so the SSH start cannot finish within the time limit set
        // below.
        QVERIFY(stalling.start_stalling());
        auto tunnel = tunnel_to(emulator_.tcp_port(), stalling);
        tunnel->set_start_timeout(std::chrono::milliseconds(1500));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("SSH connection to .* timed out")));
        const Outcome outcome = outcome_of([&] { connect(*tunnel); });
        QCOMPARE(outcome.kind, Outcome::TIMEOUT);
        QCOMPARE(outcome.text, QStringLiteral("SSH connection timed out"));
        QVERIFY(!tunnel->connected());
        QCOMPARE(tunnel->local_tunnel_port(), 0);
        QCOMPARE(not_connected_error(*tunnel), QStringLiteral("Not connected"));
    }

    void refused_port_is_not_an_authentication_failure()
    {
        // A port that surely has no listener: one the system just handed out and took back.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const int closed_port = probe.serverPort();
        probe.close();
        SSHLocalTunnel tunnel(emulator_.tcp_port(), QStringLiteral("127.0.0.1"), closed_port);
        tunnel.set_known_hosts_file(known_hosts_path());
        const Outcome outcome = outcome_of([&] { connect(tunnel); });
        // A refused TCP connect is OTHER, not AUTH, and its message names the address.
        QCOMPARE(outcome.kind, Outcome::OTHER);
        QVERIFY2(outcome.text.contains(QStringLiteral("127.0.0.1:%1").arg(closed_port)), qPrintable(outcome.text));
        QVERIFY(!tunnel.connected());
    }

    void second_connect_and_second_tunnel()
    {
        auto first = trusted_tunnel();
        const int port = connect(*first);
        // A second connect on a connected tunnel throws "Already connected" and leaves the first
        // connection and its port as they were.
        const Outcome again = outcome_of([&] { connect(*first); });
        QCOMPARE(again.kind, Outcome::OTHER);
        QCOMPARE(again.text, QStringLiteral("Already connected"));
        QVERIFY(first->connected());
        QCOMPARE(first->local_tunnel_port(), port);
        QCOMPARE(version_via(port), QStringLiteral("1.4.2"));

        // A second tunnel to the same server, forwarding to the Unix socket, gets its own local
        // port; both keep working.
        auto second = tunnel_to(emulator_.unix_path(), server_);
        const int other_port = connect(*second);
        QVERIFY(other_port != port);
        QCOMPARE(version_via(other_port), QStringLiteral("1.4.2"));
        QCOMPARE(version_via(port), QStringLiteral("1.4.2"));
    }

    void disconnect_and_reconnect()
    {
        SSHLocalTunnel never(emulator_.tcp_port(), QStringLiteral("127.0.0.1"), server_.port());
        // Disconnecting a tunnel that never connected, even twice, does nothing.
        never.disconnect();
        never.disconnect();
        QVERIFY(!never.connected());
        QCOMPARE(never.local_tunnel_port(), 0);
        QCOMPARE(not_connected_error(never), QStringLiteral("Not connected"));

        auto tunnel = trusted_tunnel();
        const int port = connect(*tunnel);
        QVERIFY(tunnel->send_cmd(QStringLiteral("true")));
        tunnel->disconnect();
        QVERIFY(!tunnel->connected());
        QCOMPARE(tunnel->local_tunnel_port(), 0);
        QCOMPARE(not_connected_error(*tunnel), QStringLiteral("Not connected"));
        tunnel->disconnect();
        // The listener is gone with the tunnel.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        // The port stops accepting connections once the tunnel is disconnected.
        QVERIFY(!socket.waitForConnected(5000));

        // The same object connects again, and the new port forwards as before.
        const int new_port = connect(*tunnel);
        QVERIFY(tunnel->connected());
        QCOMPARE(version_via(new_port), QStringLiteral("1.4.2"));
    }

    void lost_connection_ends_the_tunnel()
    {
        auto tunnel = trusted_tunnel();
        const int port = connect(*tunnel);
        auto proxy = create_server_proxy(emulator_.tcp_record(), port);
        QCOMPARE(proxy->call(QStringLiteral("version")).toString(), QStringLiteral("1.4.2"));
        QVERIFY(server_.drop_connections() >= 1);
        // The tunnel notices the drop within 20 s.
        QTRY_VERIFY_WITH_TIMEOUT(!tunnel->connected(), 20000);
        QCOMPARE(tunnel->local_tunnel_port(), port);  // kept until a disconnect
        QCOMPARE(not_connected_error(*tunnel), QStringLiteral("Not connected"));
        tunnel->disconnect();
        // Only disconnect() clears the port, which then allows a fresh connect.
        QCOMPARE(tunnel->local_tunnel_port(), 0);
        // A rebuilt tunnel works again.
        QVERIFY(connect(*tunnel) > 0);
        QCOMPARE(version_via(tunnel->local_tunnel_port()), QStringLiteral("1.4.2"));
    }

    void unknown_host_is_asked_once_and_recorded()
    {
        QList<HostKeyInfo> asked;
        auto tunnel = tunnel_to(emulator_.tcp_port(), server_);
        // The verifier records every key it is asked about and accepts it.
        tunnel->set_host_key_verifier([&](const HostKeyInfo &key) {
            asked << key;
            return true;
        });
        QVERIFY(connect(*tunnel) > 0);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].host, QStringLiteral("127.0.0.1"));
        QCOMPARE(asked[0].port, server_.port());
        QCOMPARE(asked[0].key_type, QStringLiteral("ssh-ed25519"));
        QCOMPARE(asked[0].fingerprint, server_.fingerprint());
        QFile list(known_hosts_path());
        QVERIFY(list.open(QIODevice::ReadOnly));
        // The list holds section 1 of the public key, the part after the key type.
        QVERIFY(list.readAll().contains(server_.public_key().section(QLatin1Char(' '), 1).toLatin1()));

        // Known from now on: not asked again.
        auto again = tunnel_to(emulator_.tcp_port(), server_);
        again->set_host_key_verifier([&](const HostKeyInfo &key) {
            asked << key;
            return true;
        });
        QVERIFY(connect(*again) > 0);
        // The second tunnel finds the recorded key, so the verifier is not called again.
        QCOMPARE(asked.size(), 1);
    }

    void unknown_host_refused_data()
    {
        QTest::addColumn<bool>("with_verifier");
        QTest::newRow("user rejects") << true;
        QTest::newRow("nobody to ask") << false;
    }
    void unknown_host_refused()
    {
        QFETCH(bool, with_verifier);
        int asked = 0;
        auto tunnel = tunnel_to(emulator_.tcp_port(), server_);
        if (with_verifier)
            tunnel->set_host_key_verifier([&](const HostKeyInfo &) {
                ++asked;
                return false;
            });
        const Outcome outcome = outcome_of([&] { connect(*tunnel); });
        QCOMPARE(outcome.kind, Outcome::OTHER);
        QVERIFY2(outcome.text.contains(server_.fingerprint()), qPrintable(outcome.text));
        // With a verifier it is asked once; with none the unknown host is refused without asking.
        // The message names the fingerprint either way.
        QCOMPARE(asked, with_verifier ? 1 : 0);
        QVERIFY(!tunnel->connected());
        QCOMPARE(tunnel->local_tunnel_port(), 0);
        // A refused key is not recorded: the list is never created.
        QVERIFY(!QFile::exists(known_hosts_path()));
    }

    void changed_host_key_refused_data()
    {
        QTest::addColumn<QString>("key_type");
        QTest::newRow("same key type") << "ssh-ed25519";
        QTest::newRow("other key type") << "ecdsa-sha2-nistp256";
    }
    void changed_host_key_refused()
    {
        QFETCH(QString, key_type);
        SshServer impostor;
        QVERIFY(impostor.start({QStringLiteral("--key-type"), key_type}));
        // The list holds the genuine server's key for the impostor's address.
        QFile list(known_hosts_path());
        QVERIFY(list.open(QIODevice::WriteOnly));
        // A known-hosts entry for a non-default port written as [host]:port, holding the genuine
        // server's key.
        const QByteArray entry =
            QStringLiteral("[127.0.0.1]:%1 %2\n").arg(impostor.port()).arg(server_.public_key()).toUtf8();
        list.write(entry);
        list.close();

        int asked = 0;
        auto tunnel = tunnel_to(emulator_.tcp_port(), impostor);
        tunnel->set_host_key_verifier([&](const HostKeyInfo &) {
            ++asked;
            return true;
        });
        const Outcome outcome = outcome_of([&] { connect(*tunnel); });
        QCOMPARE(outcome.kind, Outcome::OTHER);
        QVERIFY2(outcome.text.contains(QStringLiteral("127.0.0.1:%1").arg(impostor.port())), qPrintable(outcome.text));
        QVERIFY2(outcome.text.contains(impostor.fingerprint()), qPrintable(outcome.text));
        // A changed key is refused without asking the verifier, and the list stays byte for byte
        // as it was.
        QCOMPARE(asked, 0);
        QVERIFY(!tunnel->connected());
        QVERIFY(list.open(QIODevice::ReadOnly));
        QCOMPARE(list.readAll(), entry);
    }

    void start_timeout_pauses_while_the_user_decides()
    {
        auto tunnel = tunnel_to(emulator_.tcp_port(), server_);
        // The user takes longer to decide than the whole start may take.
        tunnel->set_start_timeout(std::chrono::milliseconds(1500));
        // The decision takes 2000 ms against a 1500 ms start limit; the connect still succeeds.
        tunnel->set_host_key_verifier([](const HostKeyInfo &) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2000));
            return true;
        });
        QVERIFY(connect(*tunnel) > 0);
        QVERIFY(tunnel->connected());
    }

    void key_files()
    {
        const QString plain = dir_->filePath(QStringLiteral("id_plain"));
        const QString locked = dir_->filePath(QStringLiteral("id_locked"));
        QVERIFY(SshServer::make_key(plain));
        // A second key, protected by a passphrase.
        QVERIFY(SshServer::make_key(locked, QStringLiteral("open sesame")));
        QVERIFY(!SSHLocalTunnel::key_file_password_protected(plain));
        QVERIFY(SSHLocalTunnel::key_file_password_protected(locked));
        // A missing file or a file that is not a key also counts as protected.
        QVERIFY(SSHLocalTunnel::key_file_password_protected(dir_->filePath(QStringLiteral("missing"))));
        QVERIFY(SSHLocalTunnel::key_file_password_protected(known_hosts_path() + QStringLiteral(".not-a-key")));

        // A server that knows both public keys.
        QFile authorized(dir_->filePath(QStringLiteral("authorized_keys")));
        QVERIFY(authorized.open(QIODevice::WriteOnly));
        for (const QString &key : {plain, locked}) {
            QFile pub(key + QStringLiteral(".pub"));
            QVERIFY(pub.open(QIODevice::ReadOnly));
            // authorized_keys is built from the two .pub files, one trimmed line each.
            authorized.write(pub.readAll().trimmed() + '\n');
        }
        authorized.close();
        SshServer server;
        QVERIFY(server.start({QStringLiteral("--authorized-keys"), authorized.fileName()}));
        trusting({&server});

        auto tunnel = tunnel_to(emulator_.tcp_port(), server);
        // connect_by_keyfile returns the local port, used directly for the call.
        QCOMPARE(version_via(tunnel->connect_by_keyfile(server.user(), plain)), QStringLiteral("1.4.2"));
        tunnel->disconnect();
        QVERIFY(tunnel->connect_by_keyfile(server.user(), locked, QStringLiteral("open sesame")) > 0);
        tunnel->disconnect();
        // The locked key without its passphrase fails as OTHER; an unknown user fails as AUTH.
        QCOMPARE(outcome_of([&] { tunnel->connect_by_keyfile(server.user(), locked); }).kind, Outcome::OTHER);
        QCOMPARE(outcome_of([&] { tunnel->connect_by_keyfile(QStringLiteral("root"), plain); }).kind, Outcome::AUTH);
        QVERIFY(!tunnel->connected());
    }

    void opener_builds_connected_tunnels()
    {
        trusting({&server_});
        SshTunnelOptions options;
        options.known_hosts_file = known_hosts_path();
        // No verifier is given, so the connect relies on the list written by trusting().
        const TunnelOpener open = make_ssh_tunnel_opener({}, options);

        // An empty socket string forwards to the TCP port; the emulator's path forwards to its
        // Unix socket.
        for (const QString &socket : {QString(), emulator_.unix_path()}) {
            TunnelTarget target{QStringLiteral("127.0.0.1"), server_.port(), emulator_.tcp_port(), socket};
            auto tunnel = open(target, server_.user(), server_.password());
            QVERIFY(tunnel->connected());
            QCOMPARE(version_via(tunnel->local_tunnel_port()), QStringLiteral("1.4.2"));
        }
        TunnelTarget target{QStringLiteral("127.0.0.1"), server_.port(), emulator_.tcp_port(), {}};
        // A rejected password through the opener still surfaces as SshAuthError.
        QCOMPARE(outcome_of([&] { open(target, server_.user(), QStringLiteral("nope")); }).kind, Outcome::AUTH);
    }
};

QTEST_GUILESS_MAIN(TestSshTunnel)
#include "tst_sshtunnel.moc"
