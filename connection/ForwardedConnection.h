// One local connection accepted by the tunnel, forwarded over its own SSH channel to the
// controller's service. The worker moves its bytes both ways without blocking, within the
// channel's window, and passes each side's end on to the other.
//
// Data from the controller is handed over by the SSH library as it decodes each packet and goes
// straight to the local socket; only what the socket cannot take at once is kept, and it stays
// in the channel's own buffer, so that the channel's window holds the controller back while the
// local client is slow. Data from the local client is read when the poll reports it and written
// to the channel at once.
#pragma once

#include "connection/TunnelShared.h"

#include <QByteArray>

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include <functional>

class ForwardedConnection final {
public:
    // Told once whether the channel opened: an empty text, or why not (also when the tunnel
    // ends before the answer came).
    using OpenReport = std::function<void(const QString &error)>;

    // Takes `fd` (non-blocking) and opens a channel for it on `session` to `target`; the socket
    // joins `event` while the connection waits for it.
    ForwardedConnection(int fd, int peer_port, ssh_session session, ssh_event event, TunnelShared::RemoteTarget target,
                        QString target_text, OpenReport report = {});
    ~ForwardedConnection();
    ForwardedConnection(const ForwardedConnection &) = delete;
    ForwardedConnection &operator=(const ForwardedConnection &) = delete;

    // Moves data as far as it goes now, without waiting. `buf` is scratch space.
    void service(char *buf, size_t size);
    // Watches the local socket for what the connection waits for next.
    void update_registration();
    bool dead() const { return dead_; }

private:
    int open_channel();
    void report_open(const QString &error);
    void deliver(char *buf, size_t size);
    void forward_local(char *buf, size_t size);
    bool write_to_channel(const char *data, qsizetype size);
    void set_registration(short events);

    static int on_data(ssh_session, ssh_channel, void *data, uint32_t len, int is_stderr, void *self);
    static void on_eof(ssh_session, ssh_channel, void *self);
    static void on_close(ssh_session, ssh_channel, void *self);
    static int on_socket(socket_t, int revents, void *self);

    int fd_;
    int peer_port_;
    ssh_session session_;
    ssh_event event_;
    const TunnelShared::RemoteTarget target_;
    const QString target_text_;
    OpenReport report_;
    ssh_channel channel_ = nullptr;
    ssh_channel_callbacks_struct callbacks_{};
    bool open_ = false;
    bool dead_ = false;
    short revents_ = 0;             // what the last poll reported for the local socket
    QByteArray to_remote_;          // read from the client, waiting for the channel's window
    QByteArray to_local_;           // taken from the channel, waiting for the client's socket
    bool held_in_channel_ = false;  // the channel's buffer keeps bytes the client could not take yet
    bool local_eof_ = false;        // the local client sent its last byte
    bool remote_eof_ = false;       // the controller's side sent its last byte
    bool remote_closed_ = false;
    bool eof_sent_ = false;
    bool local_shut_ = false;
    short registered_ = 0;
};
