/*
 * Wraps one SSH library session and its event loop for a tunnel thread. create() must come first,
 * making the event and session and registering a wake descriptor; connect() then sets options and
 * drives the non-blocking handshake, and authenticate() logs in by password or key. Every wait
 * goes through wait_for_io, which polls the event and throws TunnelStopRequested when the stop
 * callback says so, so connecting and logging in can be stopped from another thread. close() frees
 * whatever exists and also runs from the destructor.
 */
#include "connection/SshSession.h"

#include "connection/LocalTunnel.h"
#include "connection/SshLibrary.h"
#include "connection/TunnelShared.h"

#include <QFile>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

namespace {

// Each poll waits at most this long before the stop callback is asked again.
constexpr int CONNECT_POLL_MS = 200;
// A silent SSH connection is declared lost after about half a minute.
constexpr int KEEPALIVE_IDLE_S = 10;
constexpr int KEEPALIVE_INTERVAL_S = 5;
constexpr int KEEPALIVE_PROBES = 4;

}  // namespace

using SshLibrary::error;

SshSession::SshSession(std::function<bool()> stop_requested) : stop_requested_(std::move(stop_requested)) {}

SshSession::~SshSession()
{
    // -1 skips removing a wake descriptor; the event and session are still freed.
    close(-1);
}

void SshSession::create(int wake_fd, ssh_event_callback on_wake)
{
    event_ = ssh_event_new();
    session_ = ssh_new();
    // Either allocation may fail; whatever was made is freed by close() when the object is
    // destroyed.
    if (!event_ || !session_)
        throw error(QStringLiteral("Cannot create an SSH session"));
    // A readable wake descriptor makes ssh_event_dopoll return early, so a stop request need not
    // wait for the poll timeout.
    ssh_event_add_fd(event_, wake_fd, POLLIN, on_wake, nullptr);
}

void SshSession::connect(const QString &host_name, int ssh_port, const QByteArray &user, const QString &known_hosts_file)
{
    const QByteArray host = host_name.toUtf8();
    const unsigned int port = static_cast<unsigned int>(ssh_port);
    const bool process_config = false;  // no SSH client configuration file is read
    const int nodelay = 1;
    const int verbosity = SshLibrary::log_level();
    // Verbosity follows the "libssh" logging category; its result is not checked, unlike the
    // options below.
    ssh_options_set(session_, SSH_OPTIONS_LOG_VERBOSITY, &verbosity);
    // The || chain stops at the first option the library refuses and reports its error text.
    if (ssh_options_set(session_, SSH_OPTIONS_HOST, host.constData()) != SSH_OK
        || ssh_options_set(session_, SSH_OPTIONS_PORT, &port) != SSH_OK
        || ssh_options_set(session_, SSH_OPTIONS_USER, user.constData()) != SSH_OK
        || ssh_options_set(session_, SSH_OPTIONS_PROCESS_CONFIG, &process_config) != SSH_OK
        || ssh_options_set(session_, SSH_OPTIONS_NODELAY, &nodelay) != SSH_OK)
        throw error(QStringLiteral("Invalid SSH connection settings: %1").arg(error_text()));
    if (!known_hosts_file.isEmpty()) {
        const QByteArray path = QFile::encodeName(known_hosts_file);
        // The same file serves as the user and the global known-hosts list.
        ssh_options_set(session_, SSH_OPTIONS_KNOWNHOSTS, path.constData());
        ssh_options_set(session_, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, path.constData());
    }
    // Non-blocking: ssh_connect and authentication return an again-code until the event loop has
    // moved the handshake on.
    ssh_set_blocking(session_, 0);

    const QString where = SshLibrary::host_text(host_name, ssh_port);
    qCDebug(lc_ssh_tunnel, "Connecting to %s", qUtf8Printable(where));
    int rc = ssh_connect(session_);
    while (rc == SSH_AGAIN) {
        // The session is added once, on the first SSH_AGAIN; the flag also tells close() whether
        // there is a session to remove.
        if (!session_in_event_)
            session_in_event_ = ssh_event_add_session(event_, session_) == SSH_OK;
        wait_for_io(CONNECT_POLL_MS);
        rc = ssh_connect(session_);
    }
    if (rc != SSH_OK)
        throw error(QStringLiteral("Cannot connect to %1: %2").arg(where, error_text()));
    // A connect that succeeded at once never entered the loop, so the session is added here.
    if (!session_in_event_)
        session_in_event_ = ssh_event_add_session(event_, session_) == SSH_OK;
    watch_connection(ssh_get_fd(session_));
}

void SshSession::watch_connection(int fd)
{
    // A controller that vanishes without a word (power, cable) must end the tunnel too, so
    // that it gets rebuilt: probe an idle connection, and give up on unacknowledged data.
    const int on = 1;
    const int idle_s = KEEPALIVE_IDLE_S;
    const int interval_s = KEEPALIVE_INTERVAL_S;
    const int probes = KEEPALIVE_PROBES;
    // (10 + 5 × 4) × 1000 = 30000 ms, so unacknowledged data is given up when the keepalive probes
    // would also have failed.
    const unsigned int user_timeout_ms = (KEEPALIVE_IDLE_S + KEEPALIVE_INTERVAL_S * KEEPALIVE_PROBES) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle_s, sizeof idle_s);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval_s, sizeof interval_s);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &user_timeout_ms, sizeof user_timeout_ms);
}

void SshSession::wait_for_io(int timeout_ms)
{
    // Checked before and after polling, so a stop that arrives during the wait is seen at once.
    if (stop_requested_())
        throw TunnelStopRequested{};
    ssh_event_dopoll(event_, timeout_ms);
    if (stop_requested_())
        throw TunnelStopRequested{};
}

void SshSession::authenticate(const QByteArray &user, const SshCredentials &credentials)
{
    int rc;
    if (!credentials.use_key) {
        // A null user name makes the library use the one set with SSH_OPTIONS_USER in connect().
        while ((rc = ssh_userauth_password(session_, nullptr, credentials.password.constData())) == SSH_AUTH_AGAIN)
            wait_for_io(CONNECT_POLL_MS);
    } else {
        ssh_key key = nullptr;
        // Without a key password the passphrase is null and refuse_passphrase answers any prompt
        // with failure, so an encrypted key fails to load instead of asking on the terminal.
        const char *passphrase = credentials.key_password ? credentials.key_password->constData() : nullptr;
        if (ssh_pki_import_privkey_file(credentials.key_file.constData(), passphrase, SshLibrary::refuse_passphrase,
                                        nullptr, &key)
            != SSH_OK)
            throw error(QStringLiteral("Cannot read the private key file %1").arg(QFile::decodeName(credentials.key_file)));
        while ((rc = ssh_userauth_publickey(session_, nullptr, key)) == SSH_AUTH_AGAIN) {
            try {
                wait_for_io(CONNECT_POLL_MS);
            } catch (...) {
                // The key is freed before the stop exception propagates, since nothing else owns
                // it.
                ssh_key_free(key);
                throw;
            }
        }
        ssh_key_free(key);
    }
    switch (rc) {
    case SSH_AUTH_SUCCESS:
        return;
    // Only outright denial becomes SshAuthError, which the connect steps report as a rejected
    // login; partial success and other codes are general failures.
    case SSH_AUTH_DENIED:
        throw SshAuthError(QStringLiteral("The SSH server rejected the login of %1: %2")
                               .arg(QString::fromUtf8(user), error_text())
                               .toStdString());
    case SSH_AUTH_PARTIAL:
        throw error(QStringLiteral("The SSH server asks %1 for a further authentication method, which is not supported")
                        .arg(QString::fromUtf8(user)));
    default:
        throw error(QStringLiteral("SSH authentication failed: %1").arg(error_text()));
    }
}

void SshSession::acknowledge_promptly()
{
    // TCP_QUICKACK has the kernel send acknowledgements at once instead of delaying them.
    const int on = 1;
    ::setsockopt(ssh_get_fd(session_), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

bool SshSession::lost() const
{
    // Lost when the library no longer counts the session connected or its status carries a closed
    // or closed-with-error flag.
    return !ssh_is_connected(session_) || (ssh_get_status(session_) & (SSH_CLOSED | SSH_CLOSED_ERROR)) != 0;
}

QString SshSession::error_text() const
{
    return QString::fromUtf8(ssh_get_error(session_));
}

void SshSession::close(int wake_fd)
{
    // The session leaves the event before the event is freed, and the pointers are nulled, so a
    // second close does nothing.
    if (event_) {
        if (session_in_event_)
            ssh_event_remove_session(event_, session_);
        if (wake_fd >= 0)
            ssh_event_remove_fd(event_, wake_fd);
        ssh_event_free(event_);
        event_ = nullptr;
        session_in_event_ = false;
    }
    if (session_) {
        // Only a connected session is disconnected; ssh_free releases it in either case.
        if (ssh_is_connected(session_))
            ssh_disconnect(session_);
        ssh_free(session_);
        session_ = nullptr;
    }
}
