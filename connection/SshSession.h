// One SSH connection of a tunnel's worker: connecting without reading any client configuration,
// keeping watch over a silent peer, and logging in with a password or a private key.
#pragma once

#include <QByteArray>
#include <QString>

#include <libssh/libssh.h>

#include <functional>
#include <optional>

// What the tunnel logs in with; the secrets are wiped when it goes.
struct SshCredentials {
    bool use_key = false;
    QByteArray password;
    QByteArray key_file;
    std::optional<QByteArray> key_password;

    ~SshCredentials()
    {
        password.fill('\0');
        if (key_password)
            key_password->fill('\0');
    }
};

class SshSession final {
public:
    // `stop_requested` is asked around every wait of the start, which a disconnect cuts short
    // by throwing TunnelStopRequested.
    explicit SshSession(std::function<bool()> stop_requested);
    ~SshSession();
    SshSession(const SshSession &) = delete;
    SshSession &operator=(const SshSession &) = delete;

    // Creates the session and its event context; `wake_fd` joins the context so that a wait
    // ends when it becomes readable.
    void create(int wake_fd, ssh_event_callback on_wake);
    // Connects to host and port as `user`; a non-empty `known_hosts_file` is the only list
    // consulted. Throws std::runtime_error with the reason.
    void connect(const QString &host, int port, const QByteArray &user, const QString &known_hosts_file);
    // Throws SshAuthError when the server rejects the credentials.
    void authenticate(const QByteArray &user, const SshCredentials &credentials);
    // One round of the event context, at most `timeout_ms` long.
    void wait_for_io(int timeout_ms);
    // Sends the acknowledgement of what was read without the usual delay, and keeps doing so for
    // a while (the system falls back to delaying them on its own).
    void acknowledge_promptly();
    // The connection has ended or failed.
    bool lost() const;
    QString error_text() const;
    // Ends the connection and frees everything; the fds added to the event must be gone.
    void close(int wake_fd);

    ssh_session handle() const { return session_; }
    ssh_event event() const { return event_; }

private:
    static void watch_connection(int fd);

    std::function<bool()> stop_requested_;
    ssh_session session_ = nullptr;
    ssh_event event_ = nullptr;
    bool session_in_event_ = false;
};
