/*
 * Runs the private sshd wrapper script under python3 with its state in a subfolder of the
 * temporary folder. It reads the port, user, client key and fingerprint from the READY line the
 * script prints. known_hosts_line() reads the host public key from that same subfolder, so it is
 * only useful after start().
 */
#include "support/OpenSshServer.h"

#include "support/ChildProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

constexpr int START_WAIT_MS = 30000;
const char SSHD[] = "/usr/sbin/sshd";

}  // namespace

OpenSshServer::OpenSshServer() = default;

OpenSshServer::~OpenSshServer()
{
    stop();
}

bool OpenSshServer::available()
{
    // Checks only that the sshd binary is executable; the wrapper script and python3 are not
    // checked.
    return QFileInfo(QString::fromLatin1(SSHD)).isExecutable();
}

QString OpenSshServer::unavailable_reason()
{
    return QStringLiteral("%1 is not installed; for these cases: apt-get install --no-install-recommends openssh-server")
        .arg(QString::fromLatin1(SSHD));
}

bool OpenSshServer::start(const QString &path_prefix)
{
    stop();
    QStringList args{QStringLiteral(PELLICON_PRIVATE_SSHD), QStringLiteral("--exit-with-parent"), QStringLiteral("--dir"),
                     dir_.filePath(QStringLiteral("sshd"))};
    // An empty prefix passes no option at all.
    if (!path_prefix.isEmpty())
        args << QStringLiteral("--path-prefix") << path_prefix;
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("/usr/bin/python3"), args);
    if (!process_.waitForStarted(START_WAIT_MS))
        return false;
    const auto match = ChildProcess::wait_for_line(
        process_, QRegularExpression(QStringLiteral("^READY port=(\\d+) user=(\\S+) key=(\\S+) fingerprint=(\\S+)")),
        START_WAIT_MS);
    if (!match.hasMatch())
        return false;
    port_ = match.captured(1).toInt();
    user_ = match.captured(2);
    key_file_ = match.captured(3);
    fingerprint_ = match.captured(4);
    return true;
}

void OpenSshServer::stop()
{
    ChildProcess::stop(process_);
}

QString OpenSshServer::known_hosts_line() const
{
    QFile file(dir_.filePath(QStringLiteral("sshd/ssh_host_key.pub")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A .pub line reads "<type> <base64> [comment]"; only the first two fields are used.
    const QStringList parts = QString::fromUtf8(file.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A missing or short file gives an empty string, which OpenSshForward::start rejects before
    // launching ssh.
    if (parts.size() < 2)
        return {};
    return QStringLiteral("[127.0.0.1]:%1 %2 %3\n").arg(port_).arg(parts[0], parts[1].trimmed());
}
