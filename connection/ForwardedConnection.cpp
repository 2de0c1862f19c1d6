#include "connection/ForwardedConnection.h"

#include "connection/SshLibrary.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

ForwardedConnection::ForwardedConnection(int fd, int peer_port, ssh_channel channel, ssh_session session,
                                         ssh_event event)
    : fd_(fd), peer_port_(peer_port), channel_(channel), session_(session), event_(event)
{
}

ForwardedConnection::~ForwardedConnection()
{
    set_registration(0);
    ::close(fd_);
    if (channel_) {
        // Closing a channel whose open failed would end the whole session.
        if (ssh_channel_is_open(channel_))
            ssh_channel_close(channel_);
        ssh_channel_free(channel_);
    }
}

int ForwardedConnection::open_channel(const TunnelShared::RemoteTarget &target)
{
    if (const int *port = std::get_if<int>(&target))
        return ssh_channel_open_forward(channel_, "127.0.0.1", *port, "127.0.0.1", peer_port_);
    const QByteArray path = std::get<QString>(target).toUtf8();
    return ssh_channel_open_forward_unix(channel_, path.constData(), "127.0.0.1", peer_port_);
}

bool ForwardedConnection::step(const TunnelShared::RemoteTarget &target, const QString &target_text, char *buf,
                               size_t size)
{
    if (dead_)
        return false;
    bool progress = false;
    if (!open_) {
        const int rc = open_channel(target);
        if (rc == SSH_AGAIN)
            return false;
        if (rc != SSH_OK) {
            qCWarning(lc_ssh_tunnel, "Cannot forward a connection to %s: %s", qUtf8Printable(target_text),
                      ssh_get_error(session_));
            dead_ = true;
            return true;
        }
        open_ = true;
        progress = true;
    }
    progress |= to_local(buf, size);
    if (dead_)
        return true;
    progress |= to_remote(buf, size);
    return progress;
}

// From the controller to the local client.
bool ForwardedConnection::to_local(char *buf, size_t size)
{
    bool progress = false;
    for (;;) {
        if (!to_local_.isEmpty()) {
            const ssize_t n = ::send(fd_, to_local_.constData(), static_cast<size_t>(to_local_.size()), MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                break;
            if (n <= 0) {
                dead_ = true;  // the local client is gone
                return true;
            }
            to_local_.remove(0, static_cast<int>(n));
            progress = true;
            if (!to_local_.isEmpty())
                break;
        }
        if (remote_eof_)
            break;
        const int n = ssh_channel_read_nonblocking(channel_, buf, static_cast<uint32_t>(size), 0);
        if (n > 0) {
            to_local_.append(buf, n);
            progress = true;
        } else if (n == SSH_EOF) {
            remote_eof_ = true;
            progress = true;
        } else if (n == SSH_ERROR) {
            dead_ = true;
            return true;
        } else {
            break;
        }
    }
    if (remote_eof_ && to_local_.isEmpty() && !local_shut_) {
        ::shutdown(fd_, SHUT_WR);
        local_shut_ = true;
        progress = true;
    }
    return progress;
}

// From the local client to the controller, as far as the channel's window allows.
bool ForwardedConnection::to_remote(char *buf, size_t size)
{
    bool progress = false;
    const bool closed = ssh_channel_is_closed(channel_);
    if (closed && !eof_sent_) {
        // The controller's side is gone: what the client still sends has nowhere to go.
        to_remote_.clear();
        local_eof_ = true;
        eof_sent_ = true;
        progress = true;
    }
    for (;;) {
        if (!to_remote_.isEmpty()) {
            const uint32_t window = ssh_channel_window_size(channel_);
            if (window == 0)
                break;
            const uint32_t len = std::min<uint32_t>(window, static_cast<uint32_t>(to_remote_.size()));
            const int n = ssh_channel_write(channel_, to_remote_.constData(), len);
            if (n < 0) {
                dead_ = true;
                return true;
            }
            if (n == 0)
                break;
            to_remote_.remove(0, n);
            progress = true;
            continue;
        }
        if (local_eof_)
            break;
        const ssize_t n = ::recv(fd_, buf, size, 0);
        if (n > 0) {
            to_remote_.append(buf, static_cast<int>(n));
            progress = true;
        } else if (n == 0) {
            local_eof_ = true;
            progress = true;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            break;
        } else {
            dead_ = true;
            return true;
        }
    }
    if (local_eof_ && to_remote_.isEmpty() && !eof_sent_) {
        ssh_channel_send_eof(channel_);
        eof_sent_ = true;
        progress = true;
    }

    // Done when both directions have ended and the client has everything.
    if (to_local_.isEmpty() && (remote_eof_ || closed) && eof_sent_) {
        dead_ = true;
        progress = true;
    }
    return progress;
}

void ForwardedConnection::update_registration()
{
    short events = 0;
    if (open_ && !local_eof_ && to_remote_.isEmpty())
        events |= POLLIN;
    if (!to_local_.isEmpty())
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
        ssh_event_add_fd(event_, fd_, events, on_ready, nullptr);
    registered_ = events;
}
