#include "connection/ForwardedConnection.h"

#include "connection/SshLibrary.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

ForwardedConnection::ForwardedConnection(int fd, int peer_port, ssh_session session, ssh_event event,
                                         TunnelShared::RemoteTarget target, QString target_text, OpenReport report)
    : fd_(fd), peer_port_(peer_port), session_(session), event_(event), target_(std::move(target)),
      target_text_(std::move(target_text)), report_(std::move(report)), channel_(ssh_channel_new(session))
{
    if (!channel_) {
        qCWarning(lc_ssh_tunnel, "Cannot create an SSH channel: %s", ssh_get_error(session_));
        report_open(QStringLiteral("Cannot create an SSH channel: %1").arg(QString::fromUtf8(ssh_get_error(session_))));
        dead_ = true;
        return;
    }
    ssh_callbacks_init(&callbacks_);
    callbacks_.userdata = this;
    callbacks_.channel_data_function = on_data;
    callbacks_.channel_eof_function = on_eof;
    callbacks_.channel_close_function = on_close;
    ssh_set_channel_callbacks(channel_, &callbacks_);
}

ForwardedConnection::~ForwardedConnection()
{
    report_open(QStringLiteral("the SSH connection has ended"));
    set_registration(0);
    ::close(fd_);
    if (channel_) {
        ssh_remove_channel_callbacks(channel_, &callbacks_);
        // Closing a channel whose open failed would end the whole session.
        if (ssh_channel_is_open(channel_))
            ssh_channel_close(channel_);
        ssh_channel_free(channel_);
    }
}

int ForwardedConnection::open_channel()
{
    if (const int *port = std::get_if<int>(&target_))
        return ssh_channel_open_forward(channel_, "127.0.0.1", *port, "127.0.0.1", peer_port_);
    const QByteArray path = std::get<QString>(target_).toUtf8();
    return ssh_channel_open_forward_unix(channel_, path.constData(), "127.0.0.1", peer_port_);
}

void ForwardedConnection::report_open(const QString &error)
{
    if (OpenReport report = std::exchange(report_, {}))
        report(error);
}

// Called by the SSH library while it decodes a packet of the channel; `data` is everything the
// channel holds, and what is not taken stays there for later.
int ForwardedConnection::on_data(ssh_session, ssh_channel, void *data, uint32_t len, int is_stderr, void *self)
{
    auto *c = static_cast<ForwardedConnection *>(self);
    if (is_stderr || c->dead_ || c->local_shut_)
        return static_cast<int>(len);  // nowhere to go
    if (c->held_in_channel_ || !c->to_local_.isEmpty())
        return 0;  // older bytes go first
    const ssize_t n = ::send(c->fd_, data, len, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        c->held_in_channel_ = true;
        return 0;
    }
    if (n < 0) {
        c->dead_ = true;  // the local client is gone
        return static_cast<int>(len);
    }
    if (static_cast<uint32_t>(n) < len)
        c->held_in_channel_ = true;
    return static_cast<int>(n);
}

void ForwardedConnection::on_eof(ssh_session, ssh_channel, void *self)
{
    static_cast<ForwardedConnection *>(self)->remote_eof_ = true;
}

void ForwardedConnection::on_close(ssh_session, ssh_channel, void *self)
{
    auto *c = static_cast<ForwardedConnection *>(self);
    c->remote_eof_ = true;
    c->remote_closed_ = true;
}

int ForwardedConnection::on_socket(socket_t, int revents, void *self)
{
    static_cast<ForwardedConnection *>(self)->revents_ |= static_cast<short>(revents);
    return 0;
}

void ForwardedConnection::service(char *buf, size_t size)
{
    if (dead_)
        return;
    if (!open_) {
        const int rc = open_channel();
        if (rc == SSH_AGAIN)
            return;
        if (rc != SSH_OK) {
            const QString reason = QString::fromUtf8(ssh_get_error(session_));
            qCWarning(lc_ssh_tunnel, "Cannot forward a connection to %s: %s", qUtf8Printable(target_text_),
                      qUtf8Printable(reason));
            report_open(QStringLiteral("the SSH server did not forward to %1: %2").arg(target_text_, reason));
            dead_ = true;
            return;
        }
        open_ = true;
        report_open({});
    }
    deliver(buf, size);
    if (dead_)
        return;
    forward_local(buf, size);
    if (dead_)
        return;

    // Done when both directions have ended and the client has everything.
    const bool delivered = to_local_.isEmpty() && !held_in_channel_;
    if (remote_eof_ && delivered && !local_shut_) {
        ::shutdown(fd_, SHUT_WR);
        local_shut_ = true;
    }
    if (delivered && remote_eof_ && eof_sent_)
        dead_ = true;
}

// From the controller to the local client: what the client's socket could not take before.
void ForwardedConnection::deliver(char *buf, size_t size)
{
    while (!to_local_.isEmpty() || held_in_channel_) {
        if (to_local_.isEmpty()) {
            // The channel's buffer holds bytes, so this read does not wait for the network.
            const int n = ssh_channel_read_nonblocking(channel_, buf, static_cast<uint32_t>(size), 0);
            if (n == SSH_ERROR) {
                dead_ = true;
                return;
            }
            if (n <= 0 || static_cast<size_t>(n) < size)
                held_in_channel_ = false;  // that was all of it
            if (n <= 0)
                return;
            to_local_ = QByteArray(buf, n);
        }
        const ssize_t n = ::send(fd_, to_local_.constData(), static_cast<size_t>(to_local_.size()), MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        if (n <= 0) {
            dead_ = true;  // the local client is gone
            return;
        }
        to_local_.remove(0, static_cast<int>(n));
        if (!to_local_.isEmpty())
            return;
    }
}

// From the local client to the controller, as far as the channel's window allows.
void ForwardedConnection::forward_local(char *buf, size_t size)
{
    if (remote_closed_ && !eof_sent_) {
        // The controller's side is gone: what the client still sends has nowhere to go.
        to_remote_.clear();
        local_eof_ = true;
        eof_sent_ = true;
    }
    if (!to_remote_.isEmpty()) {
        if (!write_to_channel(to_remote_.constData(), to_remote_.size()))
            return;
    }
    const short ready = std::exchange(revents_, 0);
    if (to_remote_.isEmpty() && !local_eof_ && (ready & (POLLIN | POLLHUP | POLLERR))) {
        for (;;) {
            const ssize_t n = ::recv(fd_, buf, size, 0);
            if (n > 0) {
                if (!write_to_channel(buf, n))
                    return;
                // A short read emptied the socket; the poll tells when more comes.
                if (static_cast<size_t>(n) < size || !to_remote_.isEmpty())
                    break;
            } else if (n == 0) {
                local_eof_ = true;
                break;
            } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                break;
            } else {
                dead_ = true;
                return;
            }
        }
    }
    if (local_eof_ && to_remote_.isEmpty() && !eof_sent_) {
        ssh_channel_send_eof(channel_);
        eof_sent_ = true;
    }
}

// Writes what the channel's window allows and keeps the rest in to_remote_; false when the
// connection died.
bool ForwardedConnection::write_to_channel(const char *data, qsizetype size)
{
    const bool from_backlog = data == to_remote_.constData();
    qsizetype written = 0;
    while (written < size) {
        const uint32_t window = ssh_channel_window_size(channel_);
        if (window == 0)
            break;
        const uint32_t len = std::min<uint32_t>(window, static_cast<uint32_t>(size - written));
        const int n = ssh_channel_write(channel_, data + written, len);
        if (n < 0) {
            dead_ = true;
            return false;
        }
        if (n == 0)
            break;
        written += n;
    }
    if (from_backlog)
        to_remote_.remove(0, static_cast<int>(written));
    else if (written < size)
        to_remote_.append(data + written, static_cast<int>(size - written));
    return true;
}

void ForwardedConnection::update_registration()
{
    if (dead_)
        return;
    short events = 0;
    if (open_ && !local_eof_ && to_remote_.isEmpty())
        events |= POLLIN;
    if (!to_local_.isEmpty() || held_in_channel_)
        events |= POLLOUT;
    set_registration(events);
}

void ForwardedConnection::set_registration(short events)
{
    if (events == registered_)
        return;
    if (registered_)
        ssh_event_remove_fd(event_, fd_);
    // A socket without interest stays out of the poll set, so that a hang-up it reports cannot
    // wake the loop again and again.
    if (events)
        ssh_event_add_fd(event_, fd_, events, on_socket, this);
    registered_ = events;
}
