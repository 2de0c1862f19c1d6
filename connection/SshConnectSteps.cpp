/*
 * Carries out the SSH part of a connect attempt in order: open a tunnel through the injected
 * opener, read the service's configuration over it and reopen the tunnel toward a Unix socket if
 * one is named, then enable the service with sudo when the settings ask for it. run() turns every
 * exception into a Failure with a translated text and a ConnectionFail kind, telling a rejected
 * login apart from other errors. The socket step changes target_, so target() tells where the
 * returned tunnel forwards.
 */
#include "connection/SshConnectSteps.h"

#include "connection/IniText.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <stdexcept>

namespace {
Q_LOGGING_CATEGORY(lc, "connectionmanager")

// Enabling and starting the service over SSH may take much longer than a network round trip.
constexpr int ENABLE_SERVICE_SECONDS = 60;

// The texts below keep the connection manager's catalogue context, where they were first.
}  // namespace

// The target starts with an empty remote socket, so the first tunnel forwards to the service's TCP
// port.
SshConnectSteps::SshConnectSteps(TunnelOpener opener, const OrvoSettings &settings, const QString &ssh_pass)
    : opener_(std::move(opener)), settings_(settings), ssh_pass_(ssh_pass),
      target_{settings.address, settings.ssh_port, settings.port, {}}
{
}

SshConnectSteps::Outcome SshConnectSteps::run()
{
    try {
        // A missing opener becomes an ordinary connect failure through the generic catch below.
        if (!opener_)
            throw std::runtime_error("SSH tunnels are not available in this build");
        std::unique_ptr<LocalTunnel> tunnel = opener_(target_, settings_.ssh_user, ssh_pass_);
        use_remote_socket_if_configured(tunnel);
        Failure failure;
        // The tunnel is disconnected before the Failure is returned, so no open tunnel outlives a
        // failed attempt.
        if (settings_.ssh_enable_kelmond && !enable_kelmond(*tunnel, failure)) {
            tunnel->disconnect();
            return failure;
        }
        return tunnel;
    } catch (const SshAuthError &) {
        return Failure{QCoreApplication::translate("ConnectionManager", "The combination of username and password was rejected by the SSH server.\n\nTry again."),
                       ConnectionFail::SSH_AUTH};
    } catch (const std::exception &e) {
        return Failure{QCoreApplication::translate("ConnectionManager", "Cannot connect to SSH server:\n\n%1").arg(QString::fromUtf8(e.what())),
                       ConnectionFail::SSH_CONNECT};
    }
}

void SshConnectSteps::use_remote_socket_if_configured(std::unique_ptr<LocalTunnel> &tunnel)
{
    try {
        const auto result = tunnel->send_cmd(QStringLiteral("cat /etc/kelmond/kelmond.conf"), settings_.timeout);
        // A failed command or an empty reply keeps the TCP tunnel; only a readable configuration
        // can switch it.
        if (!result || result->standard_output.isEmpty())
            return;
        const IniText config = IniText::parse(result->standard_output);
        // This throw, like any parse error, ends in the catch below, which only logs and keeps the
        // current tunnel.
        if (!config.has_section(QStringLiteral("XMLRPC")))
            throw std::runtime_error("No section: 'XMLRPC'");
        const QString bind = config.value(QStringLiteral("XMLRPC"), QStringLiteral("bindip")).trimmed();
        QString socket_path;
        // "socket" selects the default socket path, a value beginning with "/" or "./" is itself
        // the path, and anything else, such as an IP address, keeps TCP.
        if (bind == QLatin1String("socket"))
            socket_path = QStringLiteral("/run/kelmond/xmlrpc.socket");
        else if (bind.startsWith(QLatin1Char('/')) || bind.startsWith(QStringLiteral("./")))
            socket_path = bind;
        if (socket_path.isEmpty()) {
            qCDebug(lc, "Using remote TCP socket: %s", qUtf8Printable(bind));
            return;
        }
        qCDebug(lc, "Using remote unix socket: %s", qUtf8Printable(socket_path));
        // The old tunnel is closed before a new one is opened toward the socket, through the same
        // opener and credentials.
        tunnel->disconnect();
        target_.remote_socket = socket_path;
        tunnel = opener_(target_, settings_.ssh_user, ssh_pass_);
    } catch (const std::exception &e) {
        qCWarning(lc, "Could not check remote config for unix socket: %s", e.what());
    }
}

bool SshConnectSteps::enable_kelmond(LocalTunnel &tunnel, Failure &failure)
{
    const QString enable = QStringLiteral("systemctl enable --now kelmond");
    // Enabling gets 60 seconds or the configured timeout, whichever is longer.
    const int enable_limit = std::max(settings_.timeout, ENABLE_SERVICE_SECONDS);
    // sudo -n fails instead of prompting when a password would be needed, so exit status 0 means
    // sudo runs without one.
    const auto no_password = tunnel.send_cmd(QStringLiteral("sudo -n true"), settings_.timeout);
    if (no_password && no_password->exit_status == 0) {
        tunnel.send_cmd(QStringLiteral("sudo ") + enable, enable_limit);
        return true;
    }
    // sudo -S reads the password as one line from standard input.
    const auto with_password =
        tunnel.send_cmd(QStringLiteral("sudo -S ") + enable, enable_limit, ssh_pass_ + QLatin1Char('\n'));
    if (with_password && with_password->exit_status == 0)
        return true;
    qCCritical(lc, "Sudo authentification failed for user %s", qUtf8Printable(settings_.ssh_user));
    failure = Failure{QCoreApplication::translate("ConnectionManager", "Can not activate Kelmond on remote Orvo.\nSudo authentification failed for user %1. "
                                                  "Please activate Kelmond manually via Cockpit or CLI.")
                          .arg(settings_.ssh_user),
                      ConnectionFail::NO_XML_RPC_VIA_TUNNEL};
    return false;
}
