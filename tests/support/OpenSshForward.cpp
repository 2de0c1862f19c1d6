/*
 * Runs the system ssh client as a local port forward to a server on loopback, with login details
 * taken from a Login or from an OpenSshServer. start() writes a one-line known-hosts file into the
 * temporary folder, picks a free local port, launches ssh with only the given key and that file,
 * and then polls the local port until it accepts. Each start stops the previous client first, and
 * stop() ends it.
 */
#include "support/OpenSshForward.h"

#include "support/ChildProcess.h"
#include "support/OpenSshServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {

constexpr int START_WAIT_MS = 30000;

int free_port()
{
    // The listener closes on return and leaves its number for ssh to bind; the result is 0 when no
    // port could be had.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return 0;
    return probe.serverPort();
}

}  // namespace

OpenSshForward::OpenSshForward() = default;

OpenSshForward::~OpenSshForward()
{
    stop();
}

bool OpenSshForward::start(const OpenSshServer &server, int remote_port, const QString &remote_socket)
{
    return start(Login{server.port(), server.user(), server.key_file(), server.known_hosts_line()}, remote_port,
                 remote_socket);
}

bool OpenSshForward::start(const Login &login, int remote_port, const QString &remote_socket)
{
    stop();
    const QString known_hosts = dir_.filePath(QStringLiteral("known_hosts"));
    QFile list(known_hosts);
    // A failed open, or a write of nothing (as for an empty line), fails the start before ssh is
    // launched.
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate) || list.write(login.known_hosts_line.toUtf8()) <= 0)
        return false;
    list.close();
    local_port_ = free_port();
    const QString target = remote_socket.isEmpty() ? QStringLiteral("127.0.0.1:%1").arg(remote_port) : remote_socket;
    const QStringList args{QStringLiteral("-N"),
                           QStringLiteral("-F"), QStringLiteral("/dev/null"),  // no client configuration
                           QStringLiteral("-o"), QStringLiteral("BatchMode=yes"),
                           QStringLiteral("-o"), QStringLiteral("StrictHostKeyChecking=yes"),
                           QStringLiteral("-o"), QStringLiteral("UserKnownHostsFile=") + known_hosts,
                           QStringLiteral("-o"), QStringLiteral("GlobalKnownHostsFile=/dev/null"),
                           QStringLiteral("-o"), QStringLiteral("ExitOnForwardFailure=yes"),
                           QStringLiteral("-o"), QStringLiteral("IdentitiesOnly=yes"),
                           QStringLiteral("-i"), login.key_file,
                           QStringLiteral("-p"), QString::number(login.port),
                           QStringLiteral("-L"), QStringLiteral("127.0.0.1:%1:%2").arg(local_port_).arg(target),
                           QStringLiteral("%1@127.0.0.1").arg(login.user)};
    // ssh's output and errors go to the test's own output.
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    process_.start(QStringLiteral("/usr/bin/ssh"), args);
    if (!process_.waitForStarted(START_WAIT_MS))
        return false;
    // The forward stands once its local port accepts.
    QDeadlineTimer deadline(START_WAIT_MS);
    // The loop also ends when ssh exits, for example when ExitOnForwardFailure makes it quit
    // because the bind failed.
    while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(local_port_));
        // Each try waits up to one second, with a 20 ms pause before the next one.
        if (probe.waitForConnected(1000))
            return true;
        QThread::msleep(20);
    }
    // A client that runs but never accepted is stopped, so a failed start leaves no process
    // behind.
    stop();
    return false;
}

void OpenSshForward::stop()
{
    ChildProcess::stop(process_);
}
