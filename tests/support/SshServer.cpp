/*
 * Runs the test SSH server script under python3 and talks to it through its standard input and
 * output. It reads the READY line for the port and host-key fingerprint, and sends commands such
 * as drop, reading back the reply line. The host key folder lives in the object's temporary
 * folder, which outlives each process, so a start() after stop() reuses the key. make_key() is a
 * separate one-shot run of the same script that writes client key pairs.
 */
#include "support/SshServer.h"

#include "support/ChildProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>

namespace {

constexpr int START_WAIT_MS = 30000;

// Waits for a line that matches; returns its match (empty when none came in time).
}  // namespace

SshServer::SshServer() = default;

SshServer::~SshServer()
{
    stop();
}

bool SshServer::start(const QStringList &extra_args, int port)
{
    // Port 0 is passed on unchanged; the actual port is read from the READY line.
    QStringList args{QStringLiteral("--port"), QString::number(port), QStringLiteral("--user"), user(),
                     QStringLiteral("--password"), password(), QStringLiteral("--key-dir"), key_dir()};
    return launch(args + extra_args);
}

bool SshServer::start_stalling()
{
    // Passes none of the login or key options, only --stall.
    return launch({QStringLiteral("--stall")});
}

bool SshServer::launch(const QStringList &args)
{
    // Ends any earlier server first, so a restart on the same object leaves only one process.
    stop();
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("/usr/bin/python3"),
                   QStringList{QStringLiteral(PELLICON_SSH_SERVER), QStringLiteral("--exit-with-parent")} + args);
    if (!process_.waitForStarted(START_WAIT_MS))
        return false;
    // The fingerprint group may be empty (\S*), so a READY line without a fingerprint still counts
    // as ready.
    const auto match = ChildProcess::wait_for_line(process_, QRegularExpression(QStringLiteral("^READY port=(\\d+) fingerprint=(\\S*)")),
                                     START_WAIT_MS);
    if (!match.hasMatch())
        return false;
    port_ = match.captured(1).toInt();
    fingerprint_ = match.captured(2);
    return true;
}

int SshServer::drop_connections()
{
    // The request goes to the child's standard input, and the count comes back on its standard
    // output.
    process_.write("drop\n");
    const auto match = ChildProcess::wait_for_line(process_, QRegularExpression(QStringLiteral("^DROPPED (\\d+)")), START_WAIT_MS);
    // -1 when no DROPPED line matched within 30 seconds.
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

void SshServer::kill()
{
    ChildProcess::kill(process_);
}

void SshServer::stop()
{
    ChildProcess::stop(process_);
}

QString SshServer::public_key() const
{
    QFile file(key_dir() + QStringLiteral("/ssh_host_key.pub"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList parts = QString::fromUtf8(file.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Keeps "<type> <base64>" and drops any comment; empty when the file is missing or has fewer
    // than two fields.
    return parts.size() >= 2 ? parts[0] + QLatin1Char(' ') + parts[1].trimmed() : QString();
}

QString SshServer::known_hosts_line() const
{
    return QStringLiteral("[127.0.0.1]:%1 %2\n").arg(port_).arg(public_key());
}

bool SshServer::make_key(const QString &path, const QString &passphrase)
{
    QStringList args{QStringLiteral(PELLICON_SSH_SERVER), QStringLiteral("--make-key"), path};
    if (!passphrase.isEmpty())
        args << QStringLiteral("--passphrase") << passphrase;
    // A local QProcess rather than process_, so making a key never touches a running server.
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("/usr/bin/python3"), args);
    // Success needs the script to finish within 30 seconds, without crashing, and with exit code
    // 0.
    return process.waitForFinished(START_WAIT_MS) && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}
