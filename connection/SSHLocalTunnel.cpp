/*
 * Runs the tunnel's public operations as a client of one worker thread. A connect fills a fresh
 * TunnelShared with the target, credentials, verifier and known-hosts file, starts a thread that
 * runs a TunnelWorker over it, and waits on its condition variable until the worker sets
 * `started`. Commands and forwards are queued on that shared state under its lock; the worker is
 * woken, and the caller waits on `changed` for the job's `done` flag. `state_lock_` guards only
 * the pointer and thread handle, and `shared->lock` guards what lies inside, always taken in that
 * order.
 */
#include "connection/SSHLocalTunnel.h"

#include "connection/RemoteCommand.h"
#include "connection/SshLibrary.h"
#include "connection/SshSession.h"
#include "connection/TunnelShared.h"
#include "connection/TunnelWorker.h"

#include <QFile>

#include <libssh/libssh.h>

#include <algorithm>

namespace {

using Clock = std::chrono::steady_clock;

// How long forget_worker waits for the worker to set `stopped` before it detaches the thread
// instead of joining it.
constexpr auto DISCONNECT_WAIT = std::chrono::seconds(5);
// How soon a caller waiting for a forward sees that it was cancelled.
constexpr auto CANCEL_SLICE = std::chrono::milliseconds(20);
// Extra time a caller of send_cmd grants the worker to report a command's own time-out.
constexpr auto COMMAND_REPORT_GRACE = std::chrono::seconds(2);

}  // namespace

using SshLibrary::host_text;

SSHLocalTunnel::SSHLocalTunnel(RemoteTarget remote_target, QString ssh_host, int ssh_port)
    : remote_target_(std::move(remote_target)), ssh_host_(std::move(ssh_host)), ssh_port_(ssh_port)
{
}

SSHLocalTunnel::~SSHLocalTunnel()
{
    // Stops the worker and joins or detaches its thread before the members go; with no worker this
    // returns at once.
    disconnect();
}

int SSHLocalTunnel::connect_by_credentials(const QString &username, const QString &password)
{
    auto credentials = std::make_shared<SshCredentials>();
    credentials->password = password.toUtf8();
    return start(username, std::move(credentials));
}

int SSHLocalTunnel::connect_by_keyfile(const QString &username, const QString &key_file,
                                       const std::optional<QString> &key_password)
{
    auto credentials = std::make_shared<SshCredentials>();
    credentials->use_key = true;
    // The key path is passed in the file system's encoding, while the passwords are passed as
    // UTF-8.
    credentials->key_file = QFile::encodeName(key_file);
    if (key_password)
        credentials->key_password = key_password->toUtf8();
    return start(username, std::move(credentials));
}

int SSHLocalTunnel::start(const QString &username, std::shared_ptr<const SshCredentials> credentials)
{
    std::shared_ptr<TunnelShared> shared;
    {
        std::lock_guard guard(state_lock_);
        // Only a live worker that has not yet set `stopped` blocks a new connect; a worker that
        // ended on its own falls through to forget_worker below.
        if (shared_ && thread_.joinable()) {
            std::unique_lock lock(shared_->lock);
            if (!shared_->stopped)
                throw std::runtime_error("Already connected");
        }
    }
    // A worker that ended on its own is gone for good: start afresh.
    forget_worker();

    // Each connect gets new shared state holding copies of the settings, so a set_options call
    // after this does not reach a running worker.
    shared = std::make_shared<TunnelShared>();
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
        // The lambda holds its own reference to the state, so a worker that forget_worker detaches
        // can still use it after the tunnel drops it.
        thread_ = std::thread([shared] {
            TunnelWorker worker(shared);
            worker.run();
        });
    }

    bool timed_out = false;
    {
        std::unique_lock lock(shared->lock);
        // Time spent while the verifier asks the user is left out. With a 20 s timeout and a
        // prompt after 5 s, 15 s are kept, and the deadline restarts at 15 s once the prompt ends.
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
            // A time-out counts only when neither `started` nor `asking_user` is set, so a prompt
            // that began just at the deadline goes back to the branch above; spurious wake-ups
            // just loop.
            if (shared->changed.wait_until(lock, deadline) == std::cv_status::timeout && !shared->started
                && !shared->asking_user) {
                timed_out = true;
                break;
            }
        }
    }
    // The worker is stopped before the error is thrown, so a failed connect leaves the tunnel
    // disconnected.
    if (timed_out) {
        qCWarning(lc_ssh_tunnel, "SSH connection to %s timed out", qUtf8Printable(host_text(ssh_host_, ssh_port_)));
        disconnect();
        throw SshTimeoutError("SSH connection timed out");
    }
    // The loop ends only on a time-out or once `started` is set, so a startup error is read only
    // after `started`.
    std::exception_ptr failure;
    {
        std::lock_guard lock(shared->lock);
        failure = shared->startup_error;
    }
    if (failure) {
        disconnect();
        std::rethrow_exception(failure);
    }
    // Also returned by check_host_key's start, where the caller ignores it.
    return shared->port;
}

void SSHLocalTunnel::disconnect()
{
    std::shared_ptr<TunnelShared> shared;
    {
        std::lock_guard guard(state_lock_);
        shared = shared_;
    }
    if (!shared)
        return;
    {
        std::lock_guard lock(shared->lock);
        // The flag is set under the lock and the wake is sent after the lock is released.
        shared->stop_requested = true;
    }
    shared->wake();
    forget_worker();
}

void SSHLocalTunnel::forget_worker()
{
    std::shared_ptr<TunnelShared> shared;
    std::thread thread;
    {
        std::lock_guard guard(state_lock_);
        // From here connected() is false and local_tunnel_port() is 0, even while the old thread
        // is still ending.
        shared = std::move(shared_);
        shared_.reset();
        thread = std::move(thread_);
    }
    // No thread is left after an earlier disconnect, so a second call or the destructor returns
    // here.
    if (!thread.joinable())
        return;
    bool ended;
    {
        std::unique_lock lock(shared->lock);
        // The predicate form also catches a `stopped` flag set before the wait began.
        ended = shared->changed.wait_for(lock, DISCONNECT_WAIT, [&] { return shared->stopped; });
    }
    if (ended) {
        thread.join();
    } else {
        // It holds its own reference to everything it uses and ends whenever it can.
        qCWarning(lc_ssh_tunnel, "The SSH worker for %s did not end within 5 seconds; left behind",
                  qUtf8Printable(host_text(ssh_host_, ssh_port_)));
        thread.detach();
    }
}

bool SSHLocalTunnel::connected() const
{
    std::lock_guard guard(state_lock_);
    // A connection that broke keeps `shared_`, so this turns false while its port stays readable.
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
    std::shared_ptr<TunnelShared> shared;
    {
        std::lock_guard guard(state_lock_);
        // Only a running worker takes commands; else this throws "Not connected".
        if (shared_ && shared_->running)
            shared = shared_;
    }
    if (!shared)
        throw std::runtime_error("Not connected");

    auto job = std::make_shared<CommandJob>();
    job->command = command.toUtf8();
    job->input = standard_input.toUtf8();
    // A timeout of 0 or less sets no deadline, and the wait below has no limit.
    if (timeout_s > 0)
        job->deadline = Clock::now() + std::chrono::seconds(timeout_s);
    qCDebug(lc_ssh_tunnel, "Remote command: %s", qUtf8Printable(command));

    QString failure;
    {
        std::unique_lock lock(shared->lock);
        // Checked again under the shared lock, because the worker may have ended between the two
        // locks.
        if (shared->stopped) {
            failure = QStringLiteral("the SSH connection has ended");
        } else {
            shared->commands.push_back(job);
            // The lock is released around the wake-up so the worker can take it.
            lock.unlock();
            shared->wake();
            lock.lock();
            const auto done = [&] { return job->done; };
            if (job->deadline) {
                // Waits 2 s past the command's deadline so the worker's own time-out report
                // normally arrives first. A "timed out" from either side is reworded: with
                // timeout_s 10 the wait lasts up to 12 s and logs "timed out after 10 s".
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
        qCCritical(lc_ssh_tunnel, "Remote command '%s' failed: %s", qUtf8Printable(command), qUtf8Printable(failure));
        // A failed command is logged and returns nothing rather than throwing.
        return std::nullopt;
    }
    CommandResult result;
    result.standard_output = RemoteCommand::decode_output(job->standard_output);
    result.standard_error = RemoteCommand::decode_output(job->standard_error);
    result.exit_status = job->exit_status;
    return result;
}

int SSHLocalTunnel::open_forward(int remote_port, std::chrono::milliseconds timeout, const std::atomic<bool> *cancelled)
{
    std::shared_ptr<TunnelShared> shared;
    {
        std::lock_guard guard(state_lock_);
        if (shared_ && shared_->running)
            shared = shared_;
    }
    if (!shared)
        throw std::runtime_error("Not connected");

    auto job = std::make_shared<ForwardJob>();
    job->remote_port = remote_port;
    {
        std::lock_guard lock(shared->lock);
        // Checked under the lock for the same reason as in send_cmd: the worker may have stopped
        // after `running` was read.
        if (shared->stopped)
            throw std::runtime_error("Not connected");
        shared->forward_jobs.push_back(job);
    }
    shared->wake();
    // A job given up here is finished by the worker, and the socket it opened is closed with it.
    const auto deadline = Clock::now() + timeout;
    std::unique_lock lock(shared->lock);
    // Nothing signals a change of `cancelled`, so the wait runs in slices of at most 20 ms and
    // checks it between them; a 1000 ms timeout with no answer wakes about 50 times.
    while (!job->done) {
        if (cancelled && cancelled->load())
            throw std::runtime_error("cancelled");
        const auto now = Clock::now();
        if (now >= deadline)
            throw std::runtime_error("the SSH server did not open the forward in time");
        shared->changed.wait_until(lock, std::min(deadline, now + CANCEL_SLICE));
    }
    if (!job->error.isEmpty())
        throw std::runtime_error(job->error.toStdString());
    // Takes the descriptor out of the job and leaves -1 there, so the caller now owns the socket
    // and the job no longer holds it.
    return std::exchange(job->fd, -1);
}

void SSHLocalTunnel::check_host_key(const QString &username)
{
    // Without credentials the worker only checks the host key and ends. start throws and
    // disconnects on any failure, and forget_worker then joins the finished thread.
    start(username, nullptr);
    forget_worker();
}

bool SSHLocalTunnel::key_file_password_protected(const QString &key_file)
{
    SshLibrary::install_logging();
    ssh_key key = nullptr;
    const QByteArray path = QFile::encodeName(key_file);
    // The callback refuses any passphrase, so an encrypted key fails like a missing file or a file
    // that is not a key, and each of these returns true.
    const int rc = ssh_pki_import_privkey_file(path.constData(), nullptr, SshLibrary::refuse_passphrase, nullptr, &key);
    ssh_key_free(key);
    return rc != SSH_OK;
}

TunnelOpener make_ssh_tunnel_opener(HostKeyVerifier verifier, SshTunnelOptions options)
{
    // The verifier and options are captured by value, and each call builds a new tunnel. A
    // non-empty socket path replaces the TCP port. A failed connect throws out of the lambda, and
    // the tunnel's destructor then runs.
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

HostKeyChecker make_ssh_host_key_checker(HostKeyVerifier verifier, SshTunnelOptions options)
{
    return [verifier = std::move(verifier), options](const TunnelTarget &target, const QString &user) {
        // Always built with the TCP port; the socket path is not consulted by a host-key check.
        SSHLocalTunnel tunnel(target.remote_port, target.host, target.ssh_port);
        tunnel.set_host_key_verifier(verifier);
        tunnel.set_options(options);
        tunnel.check_host_key(user);
    };
}
