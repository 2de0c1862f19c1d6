// A private OpenSSH server (tools/private_sshd.py around /usr/sbin/sshd) as a child process of a
// test or benchmark: loopback only, the current user logging in with a key made for it, TCP
// and Unix-socket forwarding, remote commands. Nothing of the machine's own SSH is touched.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class OpenSshServer final {
public:
    OpenSshServer();
    ~OpenSshServer();
    OpenSshServer(const OpenSshServer &) = delete;
    OpenSshServer &operator=(const OpenSshServer &) = delete;

    // sshd is installed (Debian's openssh-server is not among the project's packages).
    static bool available();
    // Why available() is false, for QSKIP and benchmark messages.
    static QString unavailable_reason();

    // Starts the server; `path_prefix` is put first on the PATH of remote commands. Returns
    // false when it did not report ready within 30 seconds.
    bool start(const QString &path_prefix = {});
    void stop();

    int port() const { return port_; }
    QString user() const { return user_; }
    // The client's private key that the server accepts (no passphrase).
    QString key_file() const { return key_file_; }
    QString fingerprint() const { return fingerprint_; }
    // The line for a known-hosts list that trusts this server.
    QString known_hosts_line() const;

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
    QString user_, key_file_, fingerprint_;
};
