#include "connection/SSHLocalTunnel.h"

#include <QFile>
#include <QLoggingCategory>

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>

namespace {

Q_LOGGING_CATEGORY(lc, "ssh_tunneling")
// The SSH library's own records; its debug output is wanted only when asked for.
Q_LOGGING_CATEGORY(lc_libssh, "libssh", QtInfoMsg)

using Clock = std::chrono::steady_clock;

constexpr auto DISCONNECT_WAIT = std::chrono::seconds(5);
// Extra time a caller of send_cmd grants the worker to report a command's own time-out.
constexpr auto COMMAND_REPORT_GRACE = std::chrono::seconds(2);
constexpr int IDLE_POLL_MS = 1000;
constexpr int CONNECT_POLL_MS = 200;
constexpr size_t CHUNK = 64 * 1024;
// A silent SSH connection is declared lost after about half a minute.
constexpr int KEEPALIVE_IDLE_S = 10;
constexpr int KEEPALIVE_INTERVAL_S = 5;
constexpr int KEEPALIVE_PROBES = 4;

// libssh keeps its log callback per thread: every thread that calls into it sets it up.
void libssh_log(int priority, const char * /*function*/, const char *buffer, void * /*userdata*/)
{
    // The library reports its failures to us as return values; what it logs is background.
    if (priority <= SSH_LOG_WARNING)
        qCInfo(lc_libssh, "%s", buffer);
    else
        qCDebug(lc_libssh, "%s", buffer);
}

int libssh_log_level()
{
    if (lc_libssh().isDebugEnabled())
        return SSH_LOG_PROTOCOL;
    return lc_libssh().isInfoEnabled() ? SSH_LOG_WARNING : SSH_LOG_NOLOG;
}

void install_libssh_logging()
{
    ssh_set_log_callback(libssh_log);
    ssh_set_log_level(libssh_log_level());
}

// Passphrase prompt for keys: never ask (the library would otherwise prompt on the terminal).
int refuse_passphrase(const char *, char *, size_t, int, int, void *)
{
    return -1;
}

// UTF-8 text with every byte that is not part of a valid sequence left out.
QString decode_utf8_dropping_errors(const QByteArray &bytes)
{
    QByteArray clean;
    clean.reserve(bytes.size());
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            clean.append(char(c));
            ++i;
            continue;
        }
        int len;
        char32_t cp;
        char32_t min;
        if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07, min = 0x10000;
        } else {
            ++i;
            continue;
        }
        bool ok = i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            ok = (p[i + k] & 0xC0) == 0x80;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            ++i;
            continue;
        }
        clean.append(bytes.constData() + i, len);
        i += len;
    }
    return QString::fromUtf8(clean);
}

QString host_text(const QString &host, int port)
{
    return port == 22 ? host : QStringLiteral("%1:%2").arg(host).arg(port);
}

std::runtime_error error(const QString &text)
{
    return std::runtime_error(text.toStdString());
}

// Thrown inside the worker when a disconnect asks it to end during the start.
struct StopRequested {};

}  // namespace

struct SSHLocalTunnel::Credentials {
    bool use_key = false;
    QByteArray password;
    QByteArray key_file;
    std::optional<QByteArray> key_password;

    ~Credentials()
    {
        password.fill('\0');
        if (key_password)
            key_password->fill('\0');
    }
};

namespace {

struct CommandJob {
    QByteArray command;
    QByteArray input;
    std::optional<Clock::time_point> deadline;
    // Written by the worker under Shared::lock.
    bool done = false;
    QByteArray standard_output;
    QByteArray standard_error;
    int exit_status = -1;
    QString error;  // empty: success
};

}  // namespace

struct SSHLocalTunnel::Shared {
    // Set before the worker starts, read-only afterwards.
    RemoteTarget remote_target;
    QString ssh_host;
    int ssh_port = 22;
    QByteArray username;
    std::shared_ptr<const Credentials> credentials;
    HostKeyVerifier verifier;
    QString known_hosts_file;
    int wake_read = -1;
    int wake_write = -1;

    std::mutex lock;
    std::condition_variable changed;
    bool started = false;      // the listener is up, or the start failed
    bool stopped = false;      // the worker has ended
    bool asking_user = false;  // the host-key verifier runs
    bool stop_requested = false;
    std::exception_ptr startup_error;
    QString runtime_error;  // why a started worker ended on its own
    std::deque<std::shared_ptr<CommandJob>> commands;

    std::atomic<bool> running{false};  // started and not yet ended
    std::atomic<int> port{0};

    Shared()
    {
        int fds[2];
        if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
            throw error(QStringLiteral("Cannot create a pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        wake_read = fds[0];
        wake_write = fds[1];
    }
    ~Shared()
    {
        ::close(wake_read);
        ::close(wake_write);
    }
    Shared(const Shared &) = delete;
    Shared &operator=(const Shared &) = delete;

    void wake()
    {
        const char byte = 1;
        // A full pipe already wakes the worker.
        [[maybe_unused]] ssize_t n = ::write(wake_write, &byte, 1);
    }
    bool should_stop()
    {
        std::lock_guard guard(lock);
        return stop_requested;
    }
};

namespace {

// The worker thread: owns the libssh session, the listener and every forwarded connection.
class Worker {
public:
    explicit Worker(std::shared_ptr<SSHLocalTunnel::Shared> shared) : shared_(std::move(shared)) {}
    ~Worker() { cleanup(); }
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;

    void run();

private:
    struct Forward {
        int fd = -1;
        int peer_port = 0;
        ssh_channel channel = nullptr;
        bool open = false;
        bool dead = false;
        QByteArray to_remote;
        QByteArray to_local;
        bool local_eof = false;   // the local client sent its last byte
        bool remote_eof = false;  // the controller's side sent its last byte
        bool eof_sent = false;
        bool local_shut = false;
        short registered = 0;
    };
    struct Command {
        std::shared_ptr<CommandJob> job;
        ssh_channel channel = nullptr;
        enum { OPENING, REQUESTING, RUNNING } state = OPENING;
        bool opened = false;
        qsizetype input_sent = 0;
        bool eof_sent = false;
        bool out_eof = false;
        bool err_eof = false;
        QByteArray out;
        QByteArray err;
        bool finished = false;
    };

    void start();
    void open_session();
    void wait_for_io(int timeout_ms);
    static void watch_connection(int fd);
    void verify_host_key();
    bool ask_user(const HostKeyInfo &info);
    void authenticate();
    void open_listener();
    void loop();
    bool session_lost() const;
    void accept_connections();
    bool step(Forward &f);
    bool step(Command &c);
    int open_channel(Forward &f);
    void set_registration(Forward &f, short events);
    void drop(Forward &f);
    void finish(Command &c, const QString &failure);
    void take_commands();
    int poll_timeout() const;
    void cleanup();
    QString target_text() const;

    static int on_wake(socket_t fd, int, void *)
    {
        char buf[64];
        while (::read(fd, buf, sizeof buf) > 0) {
        }
        return 0;
    }
    static int on_ready(socket_t, int, void *) { return 0; }

    std::shared_ptr<SSHLocalTunnel::Shared> shared_;
    ssh_session session_ = nullptr;
    ssh_event event_ = nullptr;
    bool session_in_event_ = false;
    int listener_ = -1;
    std::list<Forward> forwards_;
    std::list<Command> commands_;
    char buf_[CHUNK];
};

QString Worker::target_text() const
{
    if (const int *port = std::get_if<int>(&shared_->remote_target))
        return QStringLiteral("127.0.0.1:%1").arg(*port);
    return std::get<QString>(shared_->remote_target);
}

void Worker::run()
{
    install_libssh_logging();
    try {
        try {
            start();
        } catch (const StopRequested &) {
            throw std::runtime_error("The SSH connection was cancelled");
        }
    } catch (...) {
        cleanup();
        std::lock_guard guard(shared_->lock);
        shared_->startup_error = std::current_exception();
        shared_->started = true;
        shared_->stopped = true;
        shared_->changed.notify_all();
        return;
    }
    {
        std::lock_guard guard(shared_->lock);
        shared_->running = true;
        shared_->started = true;
        shared_->changed.notify_all();
    }
    QString failure;
    try {
        loop();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure.isEmpty())
        qCWarning(lc, "The SSH tunnel to %s ended: %s", qUtf8Printable(host_text(shared_->ssh_host, shared_->ssh_port)),
                  qUtf8Printable(failure));
    cleanup();
    std::lock_guard guard(shared_->lock);
    shared_->runtime_error = failure;
    shared_->running = false;
    shared_->stopped = true;
    shared_->changed.notify_all();
}

void Worker::start()
{
    open_session();
    verify_host_key();
    authenticate();
    open_listener();
    qCInfo(lc, "SSH tunnel 127.0.0.1:%d -> %s on %s", shared_->port.load(), qUtf8Printable(target_text()),
           qUtf8Printable(host_text(shared_->ssh_host, shared_->ssh_port)));
}

void Worker::open_session()
{
    event_ = ssh_event_new();
    session_ = ssh_new();
    if (!event_ || !session_)
        throw error(QStringLiteral("Cannot create an SSH session"));
    ssh_event_add_fd(event_, shared_->wake_read, POLLIN, on_wake, nullptr);

    const QByteArray host = shared_->ssh_host.toUtf8();
    const unsigned int port = static_cast<unsigned int>(shared_->ssh_port);
    const bool process_config = false;  // no SSH client configuration file is read
    const int nodelay = 1;
    const int verbosity = libssh_log_level();
    ssh_options_set(session_, SSH_OPTIONS_LOG_VERBOSITY, &verbosity);
    if (ssh_options_set(session_, SSH_OPTIONS_HOST, host.constData()) != SSH_OK
        || ssh_options_set(session_, SSH_OPTIONS_PORT, &port) != SSH_OK
        || ssh_options_set(session_, SSH_OPTIONS_USER, shared_->username.constData()) != SSH_OK
        || ssh_options_set(session_, SSH_OPTIONS_PROCESS_CONFIG, &process_config) != SSH_OK
        || ssh_options_set(session_, SSH_OPTIONS_NODELAY, &nodelay) != SSH_OK)
        throw error(QStringLiteral("Invalid SSH connection settings: %1").arg(QString::fromUtf8(ssh_get_error(session_))));
    if (!shared_->known_hosts_file.isEmpty()) {
        const QByteArray path = QFile::encodeName(shared_->known_hosts_file);
        ssh_options_set(session_, SSH_OPTIONS_KNOWNHOSTS, path.constData());
        ssh_options_set(session_, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, path.constData());
    }
    ssh_set_blocking(session_, 0);

    qCDebug(lc, "Connecting to %s", qUtf8Printable(host_text(shared_->ssh_host, shared_->ssh_port)));
    int rc = ssh_connect(session_);
    while (rc == SSH_AGAIN) {
        if (!session_in_event_)
            session_in_event_ = ssh_event_add_session(event_, session_) == SSH_OK;
        wait_for_io(CONNECT_POLL_MS);
        rc = ssh_connect(session_);
    }
    if (rc != SSH_OK)
        throw error(QStringLiteral("Cannot connect to %1: %2")
                        .arg(host_text(shared_->ssh_host, shared_->ssh_port), QString::fromUtf8(ssh_get_error(session_))));
    if (!session_in_event_)
        session_in_event_ = ssh_event_add_session(event_, session_) == SSH_OK;
    watch_connection(ssh_get_fd(session_));
}

void Worker::watch_connection(int fd)
{
    // A controller that vanishes without a word (power, cable) must end the tunnel too, so
    // that it gets rebuilt: probe an idle connection, and give up on unacknowledged data.
    const int on = 1;
    const int idle_s = KEEPALIVE_IDLE_S;
    const int interval_s = KEEPALIVE_INTERVAL_S;
    const int probes = KEEPALIVE_PROBES;
    const unsigned int user_timeout_ms = (KEEPALIVE_IDLE_S + KEEPALIVE_INTERVAL_S * KEEPALIVE_PROBES) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle_s, sizeof idle_s);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval_s, sizeof interval_s);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &user_timeout_ms, sizeof user_timeout_ms);
}

void Worker::wait_for_io(int timeout_ms)
{
    if (shared_->should_stop())
        throw StopRequested{};
    ssh_event_dopoll(event_, timeout_ms);
    if (shared_->should_stop())
        throw StopRequested{};
}

void Worker::verify_host_key()
{
    const QString where = host_text(shared_->ssh_host, shared_->ssh_port);
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(session_, &key) != SSH_OK)
        throw error(QStringLiteral("Cannot read the host key of %1: %2").arg(where, QString::fromUtf8(ssh_get_error(session_))));
    HostKeyInfo info;
    info.host = shared_->ssh_host;
    info.port = shared_->ssh_port;
    info.key_type = QString::fromLatin1(ssh_key_type_to_char(ssh_key_type(key)));
    unsigned char *hash = nullptr;
    size_t hash_len = 0;
    if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &hash_len) == 0) {
        char *text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hash_len);
        info.fingerprint = QString::fromLatin1(text);
        ssh_string_free_char(text);
        ssh_clean_pubkey_hash(&hash);
    }
    ssh_key_free(key);
    if (info.fingerprint.isEmpty())
        throw error(QStringLiteral("Cannot compute the fingerprint of the host key of %1").arg(where));

    char *list_path = nullptr;
    QString list = QStringLiteral("~/.ssh/known_hosts");
    if (ssh_options_get(session_, SSH_OPTIONS_KNOWNHOSTS, &list_path) == SSH_OK && list_path) {
        list = QFile::decodeName(list_path);
        ssh_string_free_char(list_path);
    }

    switch (ssh_session_is_known_server(session_)) {
    case SSH_KNOWN_HOSTS_OK:
        return;
    case SSH_KNOWN_HOSTS_CHANGED:
        throw error(QStringLiteral("The host key of %1 has changed: it now presents the %2 key %3. Someone may be "
                                   "intercepting the connection, so it was refused. If the key was changed on purpose, "
                                   "remove the old entry of %1 from %4.")
                        .arg(where, info.key_type, info.fingerprint, list));
    case SSH_KNOWN_HOSTS_OTHER:
        throw error(QStringLiteral("The host %1 presents the %2 key %3, but a key of another type is on record for it. "
                                   "Someone may be intercepting the connection, so it was refused. If the key was changed "
                                   "on purpose, remove the old entry of %1 from %4.")
                        .arg(where, info.key_type, info.fingerprint, list));
    case SSH_KNOWN_HOSTS_UNKNOWN:
    case SSH_KNOWN_HOSTS_NOT_FOUND:
        break;
    case SSH_KNOWN_HOSTS_ERROR:
    default:
        throw error(QStringLiteral("Cannot check the host key of %1 against %2: %3")
                        .arg(where, list, QString::fromUtf8(ssh_get_error(session_))));
    }

    if (!shared_->verifier)
        throw error(QStringLiteral("The host %1 is not in the known-hosts list %2 (%3 key %4); the connection was refused.")
                        .arg(where, list, info.key_type, info.fingerprint));
    if (!ask_user(info))
        throw error(QStringLiteral("The host key of %1 (%2 %3) was not accepted.").arg(where, info.key_type, info.fingerprint));
    if (ssh_session_update_known_hosts(session_) != SSH_OK)
        qCWarning(lc, "Could not record the host key of %s in %s: %s", qUtf8Printable(where), qUtf8Printable(list),
                  ssh_get_error(session_));
    else
        qCInfo(lc, "Recorded the %s key %s of %s in %s", qUtf8Printable(info.key_type), qUtf8Printable(info.fingerprint),
               qUtf8Printable(where), qUtf8Printable(list));
}

bool Worker::ask_user(const HostKeyInfo &info)
{
    {
        std::lock_guard guard(shared_->lock);
        shared_->asking_user = true;
        shared_->changed.notify_all();
    }
    bool accepted = false;
    try {
        accepted = shared_->verifier(info);
    } catch (const std::exception &e) {
        qCWarning(lc, "Asking for the host key failed: %s", e.what());
    }
    std::lock_guard guard(shared_->lock);
    shared_->asking_user = false;
    shared_->changed.notify_all();
    if (shared_->stop_requested)
        throw StopRequested{};
    return accepted;
}

void Worker::authenticate()
{
    const auto &credentials = *shared_->credentials;
    int rc;
    if (!credentials.use_key) {
        while ((rc = ssh_userauth_password(session_, nullptr, credentials.password.constData())) == SSH_AUTH_AGAIN)
            wait_for_io(CONNECT_POLL_MS);
    } else {
        ssh_key key = nullptr;
        const char *passphrase = credentials.key_password ? credentials.key_password->constData() : nullptr;
        if (ssh_pki_import_privkey_file(credentials.key_file.constData(), passphrase, refuse_passphrase, nullptr, &key)
            != SSH_OK)
            throw error(QStringLiteral("Cannot read the private key file %1").arg(QFile::decodeName(credentials.key_file)));
        while ((rc = ssh_userauth_publickey(session_, nullptr, key)) == SSH_AUTH_AGAIN) {
            try {
                wait_for_io(CONNECT_POLL_MS);
            } catch (...) {
                ssh_key_free(key);
                throw;
            }
        }
        ssh_key_free(key);
    }
    switch (rc) {
    case SSH_AUTH_SUCCESS:
        return;
    case SSH_AUTH_DENIED:
        throw SshAuthError(QStringLiteral("The SSH server rejected the login of %1: %2")
                               .arg(QString::fromUtf8(shared_->username), QString::fromUtf8(ssh_get_error(session_)))
                               .toStdString());
    case SSH_AUTH_PARTIAL:
        throw error(QStringLiteral("The SSH server asks %1 for a further authentication method, which is not supported")
                        .arg(QString::fromUtf8(shared_->username)));
    default:
        throw error(QStringLiteral("SSH authentication failed: %1").arg(QString::fromUtf8(ssh_get_error(session_))));
    }
}

void Worker::open_listener()
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        throw error(QStringLiteral("Cannot create the local listener: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;  // the system picks a free port
    socklen_t len = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(listener_, SOMAXCONN) != 0
        || ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &len) != 0)
        throw error(QStringLiteral("Cannot listen on 127.0.0.1: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    ssh_event_add_fd(event_, listener_, POLLIN, on_ready, nullptr);
    shared_->port = ntohs(address.sin_port);
}

bool Worker::session_lost() const
{
    return !ssh_is_connected(session_) || (ssh_get_status(session_) & (SSH_CLOSED | SSH_CLOSED_ERROR)) != 0;
}

void Worker::loop()
{
    for (;;) {
        ssh_event_dopoll(event_, poll_timeout());
        if (shared_->should_stop())
            return;
        take_commands();
        accept_connections();
        // Reading one channel can pull in data for another: go round until nothing moves.
        bool progress;
        do {
            progress = false;
            for (Forward &f : forwards_)
                progress |= step(f);
            for (Command &c : commands_)
                progress |= step(c);
        } while (progress);
        forwards_.remove_if([this](Forward &f) {
            if (f.dead)
                drop(f);
            return f.dead;
        });
        commands_.remove_if([](const Command &c) { return c.finished; });
        if (session_lost()) {
            const QString reason = QString::fromUtf8(ssh_get_error(session_));
            throw error(reason.isEmpty() ? QStringLiteral("the SSH connection was lost")
                                         : QStringLiteral("the SSH connection was lost: %1").arg(reason));
        }
        for (Forward &f : forwards_) {
            short events = 0;
            if (f.open && !f.local_eof && f.to_remote.isEmpty())
                events |= POLLIN;
            if (!f.to_local.isEmpty())
                events |= POLLOUT;
            set_registration(f, events);
        }
    }
}

int Worker::poll_timeout() const
{
    int timeout = IDLE_POLL_MS;
    const auto now = Clock::now();
    for (const Command &c : commands_) {
        if (!c.job->deadline)
            continue;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*c.job->deadline - now).count() + 1;
        timeout = std::clamp(static_cast<int>(std::min<long long>(left, timeout)), 0, timeout);
    }
    return timeout;
}

void Worker::take_commands()
{
    std::deque<std::shared_ptr<CommandJob>> jobs;
    {
        std::lock_guard guard(shared_->lock);
        jobs.swap(shared_->commands);
    }
    for (auto &job : jobs) {
        Command &c = commands_.emplace_back();
        c.job = std::move(job);
        c.channel = ssh_channel_new(session_);
        if (!c.channel)
            finish(c, QStringLiteral("cannot create an SSH channel: %1").arg(QString::fromUtf8(ssh_get_error(session_))));
    }
}

void Worker::accept_connections()
{
    for (;;) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        const int fd = ::accept4(listener_, reinterpret_cast<sockaddr *>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
                qCWarning(lc, "Accepting a local connection failed: %s", std::strerror(errno));
            return;
        }
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ssh_channel channel = ssh_channel_new(session_);
        if (!channel) {
            qCWarning(lc, "Cannot create an SSH channel: %s", ssh_get_error(session_));
            ::close(fd);
            continue;
        }
        Forward &f = forwards_.emplace_back();
        f.fd = fd;
        f.peer_port = ntohs(peer.sin_port);
        f.channel = channel;
        qCDebug(lc, "Local connection from port %d", f.peer_port);
    }
}

int Worker::open_channel(Forward &f)
{
    if (const int *port = std::get_if<int>(&shared_->remote_target))
        return ssh_channel_open_forward(f.channel, "127.0.0.1", *port, "127.0.0.1", f.peer_port);
    const QByteArray path = std::get<QString>(shared_->remote_target).toUtf8();
    return ssh_channel_open_forward_unix(f.channel, path.constData(), "127.0.0.1", f.peer_port);
}

bool Worker::step(Forward &f)
{
    if (f.dead)
        return false;
    bool progress = false;
    if (!f.open) {
        const int rc = open_channel(f);
        if (rc == SSH_AGAIN)
            return false;
        if (rc != SSH_OK) {
            qCWarning(lc, "Cannot forward a connection to %s: %s", qUtf8Printable(target_text()), ssh_get_error(session_));
            f.dead = true;
            return true;
        }
        f.open = true;
        progress = true;
    }

    // From the controller to the local client.
    for (;;) {
        if (!f.to_local.isEmpty()) {
            const ssize_t n = ::send(f.fd, f.to_local.constData(), static_cast<size_t>(f.to_local.size()), MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                break;
            if (n <= 0) {
                f.dead = true;  // the local client is gone
                return true;
            }
            f.to_local.remove(0, n);
            progress = true;
            if (!f.to_local.isEmpty())
                break;
        }
        if (f.remote_eof)
            break;
        const int n = ssh_channel_read_nonblocking(f.channel, buf_, sizeof buf_, 0);
        if (n > 0) {
            f.to_local.append(buf_, n);
            progress = true;
        } else if (n == SSH_EOF) {
            f.remote_eof = true;
            progress = true;
        } else if (n == SSH_ERROR) {
            f.dead = true;
            return true;
        } else {
            break;
        }
    }
    if (f.remote_eof && f.to_local.isEmpty() && !f.local_shut) {
        ::shutdown(f.fd, SHUT_WR);
        f.local_shut = true;
        progress = true;
    }

    // From the local client to the controller, as far as the channel's window allows.
    const bool closed = ssh_channel_is_closed(f.channel);
    if (closed && !f.eof_sent) {
        // The controller's side is gone: what the client still sends has nowhere to go.
        f.to_remote.clear();
        f.local_eof = true;
        f.eof_sent = true;
        progress = true;
    }
    for (;;) {
        if (!f.to_remote.isEmpty()) {
            const uint32_t window = ssh_channel_window_size(f.channel);
            if (window == 0)
                break;
            const uint32_t len = std::min<uint32_t>(window, static_cast<uint32_t>(f.to_remote.size()));
            const int n = ssh_channel_write(f.channel, f.to_remote.constData(), len);
            if (n < 0) {
                f.dead = true;
                return true;
            }
            if (n == 0)
                break;
            f.to_remote.remove(0, n);
            progress = true;
            continue;
        }
        if (f.local_eof)
            break;
        const ssize_t n = ::recv(f.fd, buf_, sizeof buf_, 0);
        if (n > 0) {
            f.to_remote.append(buf_, static_cast<int>(n));
            progress = true;
        } else if (n == 0) {
            f.local_eof = true;
            progress = true;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            break;
        } else {
            f.dead = true;
            return true;
        }
    }
    if (f.local_eof && f.to_remote.isEmpty() && !f.eof_sent) {
        ssh_channel_send_eof(f.channel);
        f.eof_sent = true;
        progress = true;
    }

    // Done when both directions have ended and the client has everything.
    if (f.to_local.isEmpty() && (f.remote_eof || closed) && f.eof_sent) {
        f.dead = true;
        progress = true;
    }
    return progress;
}

void Worker::set_registration(Forward &f, short events)
{
    if (events == f.registered)
        return;
    if (f.registered)
        ssh_event_remove_fd(event_, f.fd);
    // A socket without interest stays out of the poll set, so that a hang-up it reports cannot
    // wake the loop again and again.
    if (events)
        ssh_event_add_fd(event_, f.fd, events, on_ready, nullptr);
    f.registered = events;
}

void Worker::drop(Forward &f)
{
    set_registration(f, 0);
    ::close(f.fd);
    f.fd = -1;
    if (f.channel) {
        // Closing a channel whose open failed would end the whole session.
        if (ssh_channel_is_open(f.channel))
            ssh_channel_close(f.channel);
        ssh_channel_free(f.channel);
        f.channel = nullptr;
    }
}

bool Worker::step(Command &c)
{
    if (c.finished)
        return false;
    if (c.job->deadline && Clock::now() >= *c.job->deadline) {
        finish(c, QStringLiteral("timed out"));
        return true;
    }
    bool progress = false;
    if (c.state == Command::OPENING) {
        const int rc = ssh_channel_open_session(c.channel);
        if (rc == SSH_AGAIN)
            return false;
        if (rc != SSH_OK) {
            finish(c, QString::fromUtf8(ssh_get_error(session_)));
            return true;
        }
        c.opened = true;
        c.state = Command::REQUESTING;
        progress = true;
    }
    if (c.state == Command::REQUESTING) {
        const int rc = ssh_channel_request_exec(c.channel, c.job->command.constData());
        if (rc == SSH_AGAIN)
            return progress;
        if (rc != SSH_OK) {
            finish(c, QString::fromUtf8(ssh_get_error(session_)));
            return true;
        }
        c.state = Command::RUNNING;
        progress = true;
    }

    const QByteArray &input = c.job->input;
    // A command that ended without reading all of its input is still a result.
    if (ssh_channel_is_closed(c.channel))
        c.input_sent = input.size();
    while (c.input_sent < input.size()) {
        const uint32_t window = ssh_channel_window_size(c.channel);
        if (window == 0)
            break;
        const uint32_t len = std::min<uint32_t>(window, static_cast<uint32_t>(input.size() - c.input_sent));
        const int n = ssh_channel_write(c.channel, input.constData() + c.input_sent, len);
        if (n < 0 && ssh_channel_is_closed(c.channel)) {
            c.input_sent = input.size();
            break;
        }
        if (n < 0) {
            finish(c, QString::fromUtf8(ssh_get_error(session_)));
            return true;
        }
        if (n == 0)
            break;
        c.input_sent += n;
        progress = true;
    }
    // Standard input always ends, so that a command that reads it does not wait forever.
    if (c.input_sent == input.size() && !c.eof_sent && ssh_channel_is_open(c.channel)) {
        ssh_channel_send_eof(c.channel);
        c.eof_sent = true;
        progress = true;
    }

    for (int is_stderr = 0; is_stderr < 2; ++is_stderr) {
        bool &eof = is_stderr ? c.err_eof : c.out_eof;
        QByteArray &out = is_stderr ? c.err : c.out;
        while (!eof) {
            const int n = ssh_channel_read_nonblocking(c.channel, buf_, sizeof buf_, is_stderr);
            if (n > 0) {
                out.append(buf_, n);
                progress = true;
            } else if (n == SSH_EOF) {
                eof = true;
                progress = true;
            } else if (n == SSH_ERROR) {
                finish(c, QString::fromUtf8(ssh_get_error(session_)));
                return true;
            } else {
                break;
            }
        }
    }
    if (c.out_eof && c.err_eof && ssh_channel_is_closed(c.channel)) {
        finish(c, {});
        return true;
    }
    return progress;
}

void Worker::finish(Command &c, const QString &failure)
{
    int status = -1;
    if (c.channel) {
        if (failure.isEmpty())
            status = ssh_channel_get_exit_status(c.channel);
        if (c.opened && ssh_channel_is_open(c.channel))
            ssh_channel_close(c.channel);
        ssh_channel_free(c.channel);
        c.channel = nullptr;
    }
    c.finished = true;
    std::lock_guard guard(shared_->lock);
    c.job->error = failure;
    if (failure.isEmpty()) {
        c.job->standard_output = std::move(c.out);
        c.job->standard_error = std::move(c.err);
        c.job->exit_status = status;
    }
    c.job->done = true;
    shared_->changed.notify_all();
}

void Worker::cleanup()
{
    for (Command &c : commands_)
        if (!c.finished)
            finish(c, QStringLiteral("the SSH connection has ended"));
    commands_.clear();
    {
        // Commands handed over after the end get their answer at once.
        std::lock_guard guard(shared_->lock);
        for (auto &job : shared_->commands) {
            job->error = QStringLiteral("the SSH connection has ended");
            job->done = true;
        }
        shared_->commands.clear();
        shared_->changed.notify_all();
    }
    for (Forward &f : forwards_)
        drop(f);
    forwards_.clear();
    if (listener_ >= 0) {
        if (event_)
            ssh_event_remove_fd(event_, listener_);
        ::close(listener_);
        listener_ = -1;
    }
    if (event_) {
        if (session_in_event_)
            ssh_event_remove_session(event_, session_);
        ssh_event_remove_fd(event_, shared_->wake_read);
        ssh_event_free(event_);
        event_ = nullptr;
        session_in_event_ = false;
    }
    if (session_) {
        if (ssh_is_connected(session_))
            ssh_disconnect(session_);
        ssh_free(session_);
        session_ = nullptr;
    }
}

}  // namespace

// ------------------------------------------------------------------ SSHLocalTunnel

SSHLocalTunnel::SSHLocalTunnel(RemoteTarget remote_target, QString ssh_host, int ssh_port)
    : remote_target_(std::move(remote_target)), ssh_host_(std::move(ssh_host)), ssh_port_(ssh_port)
{
}

SSHLocalTunnel::~SSHLocalTunnel()
{
    disconnect();
}

int SSHLocalTunnel::connect_by_credentials(const QString &username, const QString &password)
{
    auto credentials = std::make_shared<Credentials>();
    credentials->password = password.toUtf8();
    return start(username, std::move(credentials));
}

int SSHLocalTunnel::connect_by_keyfile(const QString &username, const QString &key_file,
                                       const std::optional<QString> &key_password)
{
    auto credentials = std::make_shared<Credentials>();
    credentials->use_key = true;
    credentials->key_file = QFile::encodeName(key_file);
    if (key_password)
        credentials->key_password = key_password->toUtf8();
    return start(username, std::move(credentials));
}

int SSHLocalTunnel::start(const QString &username, std::shared_ptr<const Credentials> credentials)
{
    std::shared_ptr<Shared> shared;
    {
        std::lock_guard guard(state_lock_);
        if (shared_ && thread_.joinable()) {
            std::unique_lock lock(shared_->lock);
            if (!shared_->stopped)
                throw std::runtime_error("Already connected");
        }
    }
    // A worker that ended on its own is gone for good: start afresh.
    forget_worker();

    shared = std::make_shared<Shared>();
    shared->remote_target = remote_target_;
    shared->ssh_host = ssh_host_;
    shared->ssh_port = ssh_port_;
    shared->username = username.toUtf8();
    shared->credentials = std::move(credentials);
    shared->verifier = verifier_;
    shared->known_hosts_file = options_.known_hosts_file;
    {
        std::lock_guard guard(state_lock_);
        shared_ = shared;
        thread_ = std::thread([shared] {
            Worker worker(shared);
            worker.run();
        });
    }

    bool timed_out = false;
    {
        std::unique_lock lock(shared->lock);
        auto left = std::chrono::duration_cast<Clock::duration>(options_.start_timeout);
        auto deadline = Clock::now() + left;
        while (!shared->started) {
            if (shared->asking_user) {
                // The user's time to decide does not count against the server.
                left = std::max(deadline - Clock::now(), Clock::duration::zero());
                shared->changed.wait(lock, [&] { return shared->started || !shared->asking_user; });
                deadline = Clock::now() + left;
                continue;
            }
            if (shared->changed.wait_until(lock, deadline) == std::cv_status::timeout && !shared->started
                && !shared->asking_user) {
                timed_out = true;
                break;
            }
        }
    }
    if (timed_out) {
        qCWarning(lc, "SSH connection to %s timed out", qUtf8Printable(host_text(ssh_host_, ssh_port_)));
        disconnect();
        throw SshTimeoutError("SSH connection timed out");
    }
    std::exception_ptr failure;
    {
        std::lock_guard lock(shared->lock);
        failure = shared->startup_error;
    }
    if (failure) {
        disconnect();
        std::rethrow_exception(failure);
    }
    return shared->port;
}

void SSHLocalTunnel::disconnect()
{
    std::shared_ptr<Shared> shared;
    {
        std::lock_guard guard(state_lock_);
        shared = shared_;
    }
    if (!shared)
        return;
    {
        std::lock_guard lock(shared->lock);
        shared->stop_requested = true;
    }
    shared->wake();
    forget_worker();
}

void SSHLocalTunnel::forget_worker()
{
    std::shared_ptr<Shared> shared;
    std::thread thread;
    {
        std::lock_guard guard(state_lock_);
        shared = std::move(shared_);
        shared_.reset();
        thread = std::move(thread_);
    }
    if (!thread.joinable())
        return;
    bool ended;
    {
        std::unique_lock lock(shared->lock);
        ended = shared->changed.wait_for(lock, DISCONNECT_WAIT, [&] { return shared->stopped; });
    }
    if (ended) {
        thread.join();
    } else {
        // It holds its own reference to everything it uses and ends whenever it can.
        qCWarning(lc, "The SSH worker for %s did not end within 5 seconds; left behind",
                  qUtf8Printable(host_text(ssh_host_, ssh_port_)));
        thread.detach();
    }
}

bool SSHLocalTunnel::connected() const
{
    std::lock_guard guard(state_lock_);
    return shared_ && shared_->running;
}

int SSHLocalTunnel::local_tunnel_port() const
{
    std::lock_guard guard(state_lock_);
    return shared_ ? shared_->port.load() : 0;
}

std::optional<LocalTunnel::CommandResult> SSHLocalTunnel::send_cmd(const QString &command, int timeout_s,
                                                                   const QString &standard_input)
{
    std::shared_ptr<Shared> shared;
    {
        std::lock_guard guard(state_lock_);
        if (shared_ && shared_->running)
            shared = shared_;
    }
    if (!shared)
        throw std::runtime_error("Not connected");

    auto job = std::make_shared<CommandJob>();
    job->command = command.toUtf8();
    job->input = standard_input.toUtf8();
    if (timeout_s > 0)
        job->deadline = Clock::now() + std::chrono::seconds(timeout_s);
    qCDebug(lc, "Remote command: %s", qUtf8Printable(command));

    QString failure;
    {
        std::unique_lock lock(shared->lock);
        if (shared->stopped) {
            failure = QStringLiteral("the SSH connection has ended");
        } else {
            shared->commands.push_back(job);
            lock.unlock();
            shared->wake();
            lock.lock();
            const auto done = [&] { return job->done; };
            if (job->deadline) {
                if (!shared->changed.wait_until(lock, *job->deadline + COMMAND_REPORT_GRACE, done))
                    failure = QStringLiteral("timed out");
            } else {
                shared->changed.wait(lock, done);
            }
            if (failure.isEmpty())
                failure = job->error;
        }
    }
    if (!failure.isEmpty()) {
        if (failure == QStringLiteral("timed out"))
            failure = QStringLiteral("timed out after %1 s").arg(timeout_s);
        qCCritical(lc, "Remote command '%s' failed: %s", qUtf8Printable(command), qUtf8Printable(failure));
        return std::nullopt;
    }
    CommandResult result;
    result.standard_output = decode_utf8_dropping_errors(job->standard_output);
    result.standard_error = decode_utf8_dropping_errors(job->standard_error);
    result.exit_status = job->exit_status;
    return result;
}

bool SSHLocalTunnel::key_file_password_protected(const QString &key_file)
{
    install_libssh_logging();
    ssh_key key = nullptr;
    const QByteArray path = QFile::encodeName(key_file);
    const int rc = ssh_pki_import_privkey_file(path.constData(), nullptr, refuse_passphrase, nullptr, &key);
    ssh_key_free(key);
    return rc != SSH_OK;
}

TunnelOpener make_ssh_tunnel_opener(HostKeyVerifier verifier, SshTunnelOptions options)
{
    return [verifier = std::move(verifier), options](const TunnelTarget &target, const QString &user,
                                                     const QString &password) -> std::unique_ptr<LocalTunnel> {
        SSHLocalTunnel::RemoteTarget remote = target.remote_port;
        if (!target.remote_socket.isEmpty())
            remote = target.remote_socket;
        auto tunnel = std::make_unique<SSHLocalTunnel>(remote, target.host, target.ssh_port);
        tunnel->set_host_key_verifier(verifier);
        tunnel->set_options(options);
        tunnel->connect_by_credentials(user, password);
        return tunnel;
    };
}
