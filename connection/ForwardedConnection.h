// One local connection accepted by the tunnel, forwarded over its own SSH channel to the
// controller's service. The worker moves its bytes both ways without blocking, within the
// channel's window, and passes each side's end on to the other.
#pragma once

#include "connection/TunnelShared.h"

#include <QByteArray>

#include <libssh/libssh.h>

class ForwardedConnection final {
public:
    // Takes `fd` (non-blocking) and `channel` (not yet open).
    ForwardedConnection(int fd, int peer_port, ssh_channel channel, ssh_session session, ssh_event event);
    ~ForwardedConnection();
    ForwardedConnection(const ForwardedConnection &) = delete;
    ForwardedConnection &operator=(const ForwardedConnection &) = delete;

    // Moves data as far as it goes now; true when anything moved. `buf` is scratch space.
    bool step(const TunnelShared::RemoteTarget &target, const QString &target_text, char *buf, size_t size);
    // Watches the local socket for what the connection waits for next.
    void update_registration();
    bool dead() const { return dead_; }

private:
    int open_channel(const TunnelShared::RemoteTarget &target);
    bool to_local(char *buf, size_t size);
    bool to_remote(char *buf, size_t size);
    void set_registration(short events);
    static int on_ready(socket_t, int, void *) { return 0; }

    int fd_;
    int peer_port_;
    ssh_channel channel_;
    ssh_session session_;
    ssh_event event_;
    bool open_ = false;
    bool dead_ = false;
    QByteArray to_remote_;
    QByteArray to_local_;
    bool local_eof_ = false;   // the local client sent its last byte
    bool remote_eof_ = false;  // the controller's side sent its last byte
    bool eof_sent_ = false;
    bool local_shut_ = false;
    short registered_ = 0;
};
