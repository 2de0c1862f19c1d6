// An SSH connection to a controller that forwards a free port on 127.0.0.1 to the controller's
// service (a TCP port on its loopback or a Unix socket path), and runs single commands there.
//
// Each tunnel owns a worker thread that alone touches the libssh session: it drives one poll
// loop over the session, the local listener and every forwarded connection. The public
// operations hand work to that thread through a queue and a wake-up pipe and wait for results.
#pragma once

#include "connection/HostKeyInfo.h"
#include "connection/LocalTunnel.h"

#include <QString>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <variant>

struct SshCredentials;
class TunnelShared;

// The SSH server did not complete the connection within the start timeout.
class SshTimeoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SshTunnelOptions {
    // Known-hosts list to check and extend; empty: the user's own (~/.ssh/known_hosts, plus the
    // system-wide list). A file given here is the only list consulted.
    QString known_hosts_file;
    std::chrono::milliseconds start_timeout{std::chrono::seconds(20)};
};

class SSHLocalTunnel final : public LocalTunnel {
public:
    // An integer is a TCP port on the controller's 127.0.0.1, a text a Unix socket path there.
    using RemoteTarget = std::variant<int, QString>;

    // Only stores the values; nothing connects yet.
    SSHLocalTunnel(RemoteTarget remote_target, QString ssh_host, int ssh_port = 22);
    ~SSHLocalTunnel() override;
    SSHLocalTunnel(const SSHLocalTunnel &) = delete;
    SSHLocalTunnel &operator=(const SSHLocalTunnel &) = delete;

    void set_host_key_verifier(HostKeyVerifier verifier) { verifier_ = std::move(verifier); }
    void set_options(const SshTunnelOptions &options) { options_ = options; }
    void set_known_hosts_file(const QString &path) { options_.known_hosts_file = path; }
    void set_start_timeout(std::chrono::milliseconds timeout) { options_.start_timeout = timeout; }

    // Both connect operations return the local port. They throw std::runtime_error("Already
    // connected") while an earlier connection is alive, SshTimeoutError("SSH connection timed
    // out") after the start timeout, SshAuthError when the server rejects the credentials, and
    // std::runtime_error with the reason for any other failure. A failed connect leaves the
    // tunnel disconnected.
    int connect_by_credentials(const QString &username, const QString &password);
    // Authenticates with the private key only; `key_password` decrypts it when given.
    int connect_by_keyfile(const QString &username, const QString &key_file,
                           const std::optional<QString> &key_password = std::nullopt);

    // Connects, checks the server's host key as a connect does (asking the verifier about an
    // unknown host) and disconnects without logging in, so that a password is asked only for a
    // trusted host. Throws as the connect operations do; returns when the key is trusted.
    void check_host_key(const QString &username);

    // True when the key file cannot be read without a passphrase (also when it is missing or
    // not a key at all).
    static bool key_file_password_protected(const QString &key_file);

    std::optional<CommandResult> send_cmd(const QString &command, int timeout_s = 0,
                                          const QString &standard_input = {}) override;
    int open_forward(int remote_port, std::chrono::milliseconds timeout,
                     const std::atomic<bool> *cancelled = nullptr) override;
    // Ends the tunnel and forgets its port; waits at most 5 seconds for the worker.
    void disconnect() override;
    bool connected() const override;
    // 0 before the first connect and after a disconnect; a connection that broke keeps its port.
    int local_tunnel_port() const override;

private:
    // Without credentials the worker only checks the host key and ends.
    int start(const QString &username, std::shared_ptr<const SshCredentials> credentials);
    void forget_worker();

    const RemoteTarget remote_target_;
    const QString ssh_host_;
    const int ssh_port_;
    HostKeyVerifier verifier_;
    SshTunnelOptions options_;

    // Guards shared_ and thread_, which a connect replaces while other threads may ask for the state.
    mutable std::mutex state_lock_;
    std::shared_ptr<TunnelShared> shared_;
    std::thread thread_;
};

// Builds tunnels for the connection manager: a Unix socket target when the target names one,
// else its TCP port; connected with user name and password.
TunnelOpener make_ssh_tunnel_opener(HostKeyVerifier verifier, SshTunnelOptions options = {});
// The host-key check of the same tunnels, for asking a password only once the host is trusted.
HostKeyChecker make_ssh_host_key_checker(HostKeyVerifier verifier, SshTunnelOptions options = {});
