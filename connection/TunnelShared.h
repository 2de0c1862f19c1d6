// What a tunnel's callers and its worker thread share: the worker's start and end, the queue
// of remote commands, and the pipe that wakes the worker when there is work for it.
#pragma once

#include "connection/HostKeyInfo.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

struct SshCredentials;

// One remote command handed to the worker, and its result.
struct CommandJob {
    QByteArray command;
    QByteArray input;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    // Written by the worker under TunnelShared::lock.
    bool done = false;
    QByteArray standard_output;
    QByteArray standard_error;
    int exit_status = -1;
    QString error;  // empty: success
};

// One more forward opened on demand beside the listener's (the image server's, for the fast
// trace): a socket pair whose one end the worker pumps through a channel of its own, and whose
// other end goes to the caller once the channel is open. A socket pair rather than a second
// listener: no other program on this computer can connect to it.
struct ForwardJob {
    ForwardJob() = default;
    ForwardJob(const ForwardJob &) = delete;
    ForwardJob &operator=(const ForwardJob &) = delete;
    // The caller's end, when nobody took it: a caller that gave up ends the forward this way.
    ~ForwardJob();

    int remote_port = 0;
    // Written by the worker under TunnelShared::lock.
    bool done = false;
    int fd = -1;    // the caller's end, valid once done without error
    QString error;  // empty: success
};

// Thrown inside the worker when a disconnect asks it to end during the start.
struct TunnelStopRequested {};

class TunnelShared final {
public:
    // An integer is a TCP port on the controller's 127.0.0.1, a text a Unix socket path there.
    using RemoteTarget = std::variant<int, QString>;

    TunnelShared();
    ~TunnelShared();
    TunnelShared(const TunnelShared &) = delete;
    TunnelShared &operator=(const TunnelShared &) = delete;

    // Makes the worker's next wait (or the one in progress) return.
    void wake();
    bool should_stop();
    // "127.0.0.1:port" or the socket path, for messages.
    QString target_text() const;

    // Set before the worker starts, read-only afterwards.
    RemoteTarget remote_target;
    QString ssh_host;
    int ssh_port = 22;
    QByteArray username;
    std::shared_ptr<const SshCredentials> credentials;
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
    std::deque<std::shared_ptr<ForwardJob>> forward_jobs;

    std::atomic<bool> running{false};  // started and not yet ended
    std::atomic<int> port{0};
};
