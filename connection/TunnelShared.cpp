/*
 * Owns the wake pipe's two ends for as long as the shared state lives, and closes the caller's end
 * of a forward job that nobody took.
 */
#include "connection/TunnelShared.h"

#include "connection/SshLibrary.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

ForwardJob::~ForwardJob()
{
    if (fd >= 0)
        ::close(fd);
}

TunnelShared::TunnelShared()
{
    int fds[2];
    // Non-blocking, so wake() can never stall a caller, and close-on-exec, so child processes do
    // not inherit the ends.
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
        throw SshLibrary::error(
            QStringLiteral("Cannot create a pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    wake_read = fds[0];
    wake_write = fds[1];
}

TunnelShared::~TunnelShared()
{
    ::close(wake_read);
    ::close(wake_write);
}

// Any byte in the pipe makes the read end readable; the worker's on_wake drains it again.
void TunnelShared::wake()
{
    const char byte = 1;
    // A full pipe already wakes the worker.
    [[maybe_unused]] ssize_t n = ::write(wake_write, &byte, 1);
}

bool TunnelShared::should_stop()
{
    std::lock_guard guard(lock);
    return stop_requested;
}

QString TunnelShared::target_text() const
{
    if (const int *port = std::get_if<int>(&remote_target))
        return QStringLiteral("127.0.0.1:%1").arg(*port);
    return std::get<QString>(remote_target);
}
