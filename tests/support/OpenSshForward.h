// OpenSSH's own client forwarding a local port (`ssh -N -L`) to a TCP port or a Unix socket
// behind an OpenSSH server (or any SSH server that takes a key): the yardstick for the tunnel's
// speed.
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class OpenSshServer;

class OpenSshForward final {
public:
    OpenSshForward();
    ~OpenSshForward();
    OpenSshForward(const OpenSshForward &) = delete;
    OpenSshForward &operator=(const OpenSshForward &) = delete;

    // How the client logs in: by key, trusting the one host key given.
    struct Login {
        int port = 0;
        QString user;
        QString key_file;
        QString known_hosts_line;
    };

    // Forwards a free local port to 127.0.0.1:`remote_port`, or to `remote_socket` when given,
    // on the server's machine. Returns false when the forward did not stand within 30 seconds.
    bool start(const Login &login, int remote_port, const QString &remote_socket = {});
    bool start(const OpenSshServer &server, int remote_port, const QString &remote_socket = {});
    void stop();

    int local_port() const { return local_port_; }
    // Process id of the ssh client, 0 when it does not run.
    qint64 pid() const { return process_.processId(); }

private:
    QTemporaryDir dir_;
    QProcess process_;
    int local_port_ = 0;
};
