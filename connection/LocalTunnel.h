// The connection manager's view of an SSH tunnel: a local TCP port forwarded to the
// controller's service, plus remote commands over the same SSH connection.
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

class LocalTunnel {
public:
    virtual ~LocalTunnel() = default;

    // The SSH connection stands and the local listener accepts connections.
    virtual bool connected() const = 0;
    virtual int local_tunnel_port() const = 0;
    // Closes the listener and the SSH connection; safe to call more than once.
    virtual void disconnect() = 0;

    struct CommandResult {
        QString standard_output;
        QString standard_error;
        int exit_status = -1;
    };
    // Runs one command on the controller, feeding it `standard_input`, bounded by `timeout_s`
    // (0: no limit). Throws std::runtime_error("Not connected") without a connection; any other
    // failure is logged and gives nullopt. An exit status other than 0 is a normal result.
    virtual std::optional<CommandResult> send_cmd(const QString &command, int timeout_s = 0,
                                                  const QString &standard_input = {}) = 0;

    // Opens one more forward over the same SSH connection, to `remote_port` on the controller's
    // 127.0.0.1, and returns this side's end of it: a connected, blocking stream socket that the
    // caller owns; closing it ends the forward, and so does the end of the tunnel. Waits at most
    // `timeout` and gives up early once `cancelled` is set. Throws std::runtime_error("Not
    // connected") without a connection, and std::runtime_error with the reason when the SSH
    // server refuses the forward, nothing listens there, or the wait ended.
    virtual int open_forward(int remote_port, std::chrono::milliseconds timeout,
                             const std::atomic<bool> *cancelled = nullptr) = 0;
};

// The SSH server rejected user name and password.
class SshAuthError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The SSH server presented a host key other than the one on record for it: a possible attack,
// so the connection was refused.
class SshHostKeyChangedError : public std::runtime_error {
public:
    SshHostKeyChangedError(const QString &what, QString host, int port, QString fingerprint)
        : std::runtime_error(what.toStdString()), host(std::move(host)), port(port), fingerprint(std::move(fingerprint))
    {
    }
    // "host" for the standard port, else "host:port".
    QString host_text() const { return port == 22 ? host : QStringLiteral("%1:%2").arg(host).arg(port); }

    QString host;
    int port;
    QString fingerprint;  // of the key the server presents now
};

// Where a tunnel forwards to on the controller: a TCP port on its loopback, or a Unix socket path.
struct TunnelTarget {
    QString host;
    int ssh_port = 22;
    int remote_port = 0;
    QString remote_socket;  // when set, used instead of remote_port
};

// Opens a tunnel with user name and password. Throws SshAuthError for rejected credentials and
// std::runtime_error for any other failure.
using TunnelOpener =
    std::function<std::unique_ptr<LocalTunnel>(const TunnelTarget &target, const QString &user, const QString &password)>;

// Checks only the SSH server's host key, as a tunnel of the opener would, and returns when it
// is trusted; throws as the opener does.
using HostKeyChecker = std::function<void(const TunnelTarget &target, const QString &user)>;
