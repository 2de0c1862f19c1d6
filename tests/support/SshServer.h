// The test SSH server (tools/ssh_test_server.py) as a child process of a test: loopback only,
// password login for one user, TCP and Unix-socket forwarding, remote commands.
#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

class SshServer final {
public:
    SshServer();
    ~SshServer();

    // Starts the server (port 0: any free one). Its host key lives in key_dir(), so a restart
    // of the same object on the same port presents the same key. Returns false when it did not
    // report ready within 30 seconds.
    bool start(const QStringList &extra_args = {}, int port = 0);
    // A server that accepts TCP connections and never answers the SSH handshake.
    bool start_stalling();
    // Closes every SSH connection the server holds; returns how many there were (-1: no answer).
    int drop_connections();
    void kill();  // SIGKILL
    void stop();  // SIGTERM

    int port() const { return port_; }
    QString user() const { return QStringLiteral("pelli"); }
    QString password() const { return QStringLiteral("Corr3ct horse"); }
    QString key_dir() const { return dir_.filePath(QStringLiteral("hostkey")); }
    // "SHA256:..." as the server computes it.
    QString fingerprint() const { return fingerprint_; }
    // "<type> <base64>" of the host key.
    QString public_key() const;
    // The line for a known-hosts list that trusts this server.
    QString known_hosts_line() const;

    // Writes a new client key pair to path and path + ".pub"; returns false on failure.
    static bool make_key(const QString &path, const QString &passphrase = {});

private:
    bool launch(const QStringList &args);

    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
    QString fingerprint_;
};
