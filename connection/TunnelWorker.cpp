/*
 * Runs one tunnel from its worker thread. run() calls start (create the session, connect, check
 * the host key, log in, open the listener), then loop, and cleanup on every way out. Each outcome
 * is published to TunnelShared under its lock, with changed notified. The loop and its callbacks
 * share accept_ready_, socket_counter_ and buf_ without locking, since only this thread uses them.
 */
#include "connection/TunnelWorker.h"

#include "connection/HostKeyCheck.h"
#include "connection/SshLibrary.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;
using SshLibrary::error;

constexpr int IDLE_POLL_MS = 1000;

}  // namespace

// The lambda keeps a raw pointer; shared_ is declared before session_, so it is already set when
// session_ is built.
TunnelWorker::TunnelWorker(std::shared_ptr<TunnelShared> shared)
    : shared_(std::move(shared)), session_([shared = shared_.get()] { return shared->should_stop(); })
{
}

TunnelWorker::~TunnelWorker()
{
    cleanup();
}

// Only sets a flag: the accepting is done by loop after ssh_event_dopoll returns, outside the
// library's callback.
int TunnelWorker::on_listener(socket_t, int, void *self)
{
    static_cast<TunnelWorker *>(self)->accept_ready_ = true;
    return 0;
}

int TunnelWorker::on_wake(socket_t fd, int, void *)
{
    char buf[64];
    // The pipe is non-blocking, so the loop ends when it is empty; draining it keeps a later poll
    // from waking on old bytes.
    while (::read(fd, buf, sizeof buf) > 0) {
    }
    return 0;
}

void TunnelWorker::run()
{
    // Shown by ps, top and debuggers.
    pthread_setname_np(pthread_self(), "ssh-tunnel");
    SshLibrary::install_logging();
    // The inner catch turns a disconnect during the start into an ordinary error. The outer
    // catch-all then stores it, like any other start failure, as startup_error.
    try {
        try {
            start();
        } catch (const TunnelStopRequested &) {
            throw std::runtime_error("The SSH connection was cancelled");
        }
    } catch (...) {
        cleanup();
        std::lock_guard guard(shared_->lock);
        shared_->startup_error = std::current_exception();
        // Both flags are set together, so a caller waiting for the start also learns that the
        // worker is gone; running was never set.
        shared_->started = true;
        shared_->stopped = true;
        shared_->changed.notify_all();
        return;
    }
    if (!shared_->credentials) {
        // Only the host key was asked about: the worker ends here.
        cleanup();
        std::lock_guard guard(shared_->lock);
        shared_->started = true;
        shared_->stopped = true;
        shared_->changed.notify_all();
        return;
    }
    {
        std::lock_guard guard(shared_->lock);
        // Set in the same locked step as started, so nobody sees a started tunnel that is not yet
        // running.
        shared_->running = true;
        shared_->started = true;
        shared_->changed.notify_all();
    }
    QString failure;
    try {
        // A stop request makes loop return normally, so failure stays empty and nothing is logged
        // or reported as an error.
        loop();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure.isEmpty())
        qCWarning(lc_ssh_tunnel, "The SSH tunnel to %s ended: %s",
                  qUtf8Printable(SshLibrary::host_text(shared_->ssh_host, shared_->ssh_port)), qUtf8Printable(failure));
    // Runs before stopped is published, so queued jobs are answered and the listener is closed by
    // then.
    cleanup();
    std::lock_guard guard(shared_->lock);
    shared_->runtime_error = failure;
    shared_->running = false;
    shared_->stopped = true;
    shared_->changed.notify_all();
}

void TunnelWorker::start()
{
    session_.create(shared_->wake_read, on_wake);
    session_.connect(shared_->ssh_host, shared_->ssh_port, shared_->username, shared_->known_hosts_file);
    HostKeyCheck(session_.handle(), *shared_).verify();
    if (!shared_->credentials)
        return;
    session_.authenticate(shared_->username, *shared_->credentials);
    // From here on, socket_counter_.in_bytes counts every byte the library reads, which loop
    // compares against.
    ssh_set_counters(session_.handle(), &socket_counter_, nullptr);
    open_listener();
    qCInfo(lc_ssh_tunnel, "SSH tunnel 127.0.0.1:%d -> %s on %s", shared_->port.load(),
           qUtf8Printable(shared_->target_text()),
           qUtf8Printable(SshLibrary::host_text(shared_->ssh_host, shared_->ssh_port)));
}

void TunnelWorker::open_listener()
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        throw error(QStringLiteral("Cannot create the local listener: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Bound to loopback only; getsockname below reads back the port the system chose.
    address.sin_port = 0;  // the system picks a free port
    socklen_t len = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(listener_, SOMAXCONN) != 0
        || ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &len) != 0)
        throw error(QStringLiteral("Cannot listen on 127.0.0.1: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    // Published after the listener joins the event, and before the start's log line reads it.
    ssh_event_add_fd(session_.event(), listener_, POLLIN, on_listener, this);
    shared_->port = ntohs(address.sin_port);
}

void TunnelWorker::loop()
{
    // True after a round that made progress or received input: the next poll then does not wait.
    bool again = false;
    uint64_t input_acknowledged = 0;
    for (;;) {
        // The wake-up byte of a queued command may have been read by a poll inside the library:
        // the queue itself says whether there is work.
        const int timeout = again || has_queued_commands() ? 0 : poll_timeout();
        ssh_event_dopoll(session_.event(), timeout);
        // Checked straight after each poll, so a disconnect ends the loop within one poll timeout,
        // or sooner when wake() writes to the pipe.
        if (shared_->should_stop())
            return;
        if (socket_counter_.in_bytes != input_acknowledged) {
            // A server that delays small packets until the previous one is acknowledged
            // (sshd does for connections without a terminal) would otherwise hold its answer
            // back until our system's delayed acknowledgement, about 40 ms, whenever it sends
            // a lone packet, such as a window adjustment, just before it.
            session_.acknowledge_promptly();
            input_acknowledged = socket_counter_.in_bytes;
        }
        take_commands();
        // The flag is cleared before accepting, so a readiness reported during the next poll is
        // not lost.
        if (std::exchange(accept_ready_, false))
            accept_connections();
        const uint64_t input_before = socket_counter_.in_bytes;
        bool progress = false;
        for (ForwardedConnection &f : forwards_)
            f.service(buf_, sizeof buf_);
        for (RemoteCommand &c : commands_)
            progress |= c.step(buf_, sizeof buf_);
        // Whatever arrived meanwhile was decoded, but the channels served before it did not see it.
        again = progress || socket_counter_.in_bytes != input_before;
        forwards_.remove_if([](const ForwardedConnection &f) { return f.dead(); });
        commands_.remove_if([](const RemoteCommand &c) { return c.finished(); });
        // Checked after the finished commands have been removed; the exception reaches run, which
        // logs it and calls cleanup.
        if (session_.lost()) {
            const QString reason = session_.error_text();
            throw error(reason.isEmpty() ? QStringLiteral("the SSH connection was lost")
                                         : QStringLiteral("the SSH connection was lost: %1").arg(reason));
        }
        for (ForwardedConnection &f : forwards_)
            f.update_registration();
    }
}

// Waits at most IDLE_POLL_MS, cut to the nearest command deadline. A deadline 250.4 ms away
// truncates to 250, and the +1 makes it 251, so the poll does not return just before the deadline.
// A passed deadline clamps to 0.
int TunnelWorker::poll_timeout() const
{
    int timeout = IDLE_POLL_MS;
    const auto now = Clock::now();
    for (const RemoteCommand &c : commands_) {
        if (!c.job().deadline)
            continue;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*c.job().deadline - now).count() + 1;
        timeout = std::clamp(static_cast<int>(std::min<long long>(left, timeout)), 0, timeout);
    }
    return timeout;
}

// Takes the lock, since callers append to these queues from other threads.
bool TunnelWorker::has_queued_commands()
{
    std::lock_guard guard(shared_->lock);
    return !shared_->commands.empty() || !shared_->forward_jobs.empty();
}

void TunnelWorker::take_commands()
{
    // The lock is held only for the swap, so callers can queue new work while these jobs are
    // built.
    std::deque<std::shared_ptr<CommandJob>> jobs;
    std::deque<std::shared_ptr<ForwardJob>> forwards;
    {
        std::lock_guard guard(shared_->lock);
        jobs.swap(shared_->commands);
        forwards.swap(shared_->forward_jobs);
    }
    for (auto &job : jobs)
        commands_.emplace_back(std::move(job), session_.handle(), *shared_);
    for (auto &job : forwards)
        open_forward(std::move(job));
}

void TunnelWorker::open_forward(std::shared_ptr<ForwardJob> job)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        std::lock_guard guard(shared_->lock);
        job->error = QStringLiteral("Cannot create a socket pair: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        job->done = true;
        shared_->changed.notify_all();
        return;
    }
    // The worker's end never blocks; the caller's end is the caller's to set up.
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    {
        std::lock_guard guard(shared_->lock);
        // Set under the lock before done, so a caller that sees done without an error always finds
        // a valid fd.
        job->fd = fds[1];
    }
    // Copied first, because job is moved into the report lambda below.
    const int remote_port = job->remote_port;
    auto report = [shared = shared_, job = std::move(job)](const QString &error) {
        std::lock_guard guard(shared->lock);
        if (!error.isEmpty()) {
            ::close(std::exchange(job->fd, -1));
            job->error = error;
        }
        job->done = true;
        shared->changed.notify_all();
    };
    qCDebug(lc_ssh_tunnel, "Opening a forward to 127.0.0.1:%d on demand", remote_port);
    ForwardedConnection &forward = forwards_.emplace_back(fds[0], 0, session_.handle(), session_.event(), remote_port,
                                                          QStringLiteral("127.0.0.1:%1").arg(remote_port), std::move(report));
    if (forward.dead())
        forwards_.pop_back();
}

void TunnelWorker::accept_connections()
{
    // Accepts until the queue is empty. The errors listed are the normal end of a round or a
    // client that gave up; any other error is logged and also ends this round.
    for (;;) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        const int fd = ::accept4(listener_, reinterpret_cast<sockaddr *>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
                qCWarning(lc_ssh_tunnel, "Accepting a local connection failed: %s", std::strerror(errno));
            return;
        }
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const int peer_port = ntohs(peer.sin_port);
        qCDebug(lc_ssh_tunnel, "Local connection from port %d", peer_port);
        // Without a channel the connection is closed again at once; the open request goes out
        // in its first service.
        if (forwards_.emplace_back(fd, peer_port, session_.handle(), session_.event(), shared_->remote_target,
                                   shared_->target_text())
                .dead())
            forwards_.pop_back();
    }
}

// Also called by the destructor after run's own call; listener_ reset to -1 keeps the second call
// from closing the listener twice.
void TunnelWorker::cleanup()
{
    // Each command still running tells its caller that the connection has ended.
    commands_.clear();
    {
        // Commands handed over after the end get their answer at once.
        std::lock_guard guard(shared_->lock);
        for (auto &job : shared_->commands) {
            job->error = QStringLiteral("the SSH connection has ended");
            job->done = true;
        }
        shared_->commands.clear();
        for (auto &job : shared_->forward_jobs) {
            job->error = QStringLiteral("the SSH connection has ended");
            job->done = true;
        }
        shared_->forward_jobs.clear();
        shared_->changed.notify_all();
    }
    forwards_.clear();
    if (listener_ >= 0) {
        // The listener is removed from the event before it is closed, since session_.close
        // requires the fds added to the event to be gone.
        if (session_.event())
            ssh_event_remove_fd(session_.event(), listener_);
        ::close(listener_);
        listener_ = -1;
    }
    session_.close(shared_->wake_read);
}
