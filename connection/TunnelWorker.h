// The worker thread of one tunnel: it alone touches the SSH session. It connects and logs in,
// opens the local listener, and then runs the forwarding loop over the session, the listener,
// every forwarded connection and the remote commands until a disconnect or a lost connection.
#pragma once

#include "connection/ForwardedConnection.h"
#include "connection/RemoteCommand.h"
#include "connection/SshSession.h"
#include "connection/TunnelShared.h"

#include <list>
#include <memory>

class TunnelWorker final {
public:
    explicit TunnelWorker(std::shared_ptr<TunnelShared> shared);
    ~TunnelWorker();
    TunnelWorker(const TunnelWorker &) = delete;
    TunnelWorker &operator=(const TunnelWorker &) = delete;

    // Runs the whole life of the tunnel; reports its start and end through the shared state.
    void run();

private:
    static constexpr size_t CHUNK = 64 * 1024;

    void start();
    void open_listener();
    void loop();
    void accept_connections();
    bool has_queued_commands();
    // Takes the queued remote commands and forwards.
    void take_commands();
    void open_forward(std::shared_ptr<ForwardJob> job);
    int poll_timeout() const;
    void cleanup();

    static int on_wake(socket_t fd, int, void *);
    static int on_listener(socket_t, int, void *self);

    std::shared_ptr<TunnelShared> shared_;
    SshSession session_;
    // Bytes the library has read from the SSH connection: input read inside a library call
    // (not by the loop's own poll) may hold work for any channel.
    ssh_counter_struct socket_counter_{};
    int listener_ = -1;
    bool accept_ready_ = false;
    std::list<ForwardedConnection> forwards_;
    std::list<RemoteCommand> commands_;
    char buf_[CHUNK];
};
