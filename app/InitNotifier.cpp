/*
 * Opens an unbound Unix datagram socket when NOTIFY_SOCKET is set and sends each message as one
 * datagram to that address; with the variable empty or unset no socket exists and send() does
 * nothing.
 */
#include "app/InitNotifier.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

InitNotifier::InitNotifier() : InitNotifier(qgetenv("NOTIFY_SOCKET")) {}

InitNotifier::InitNotifier(const QByteArray &socket_address) : address_(socket_address)
{
    if (address_.isEmpty())
        return;
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        throw std::system_error(errno, std::generic_category(), "Can not create notification socket");
}

InitNotifier::~InitNotifier()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void InitNotifier::send(const QByteArray &message)
{
    if (fd_ < 0)
        return;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The name must leave room in sun_path for a terminating zero, so a length equal to sun_path's
    // size is refused.
    if (static_cast<size_t>(address_.size()) >= sizeof(addr.sun_path))
        throw std::system_error(ENAMETOOLONG, std::generic_category(), "NOTIFY_SOCKET");
    std::memcpy(addr.sun_path, address_.constData(), static_cast<size_t>(address_.size()));
    socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address_.size());
    // A leading "@" names an abstract socket: it becomes a zero byte and the length covers only
    // the name, with no terminator.
    if (addr.sun_path[0] == '@')
        addr.sun_path[0] = '\0';  // abstract namespace
    else
        len += 1;  // include the terminating zero of a path name
    const ssize_t sent = ::sendto(fd_, message.constData(), static_cast<size_t>(message.size()), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr *>(&addr), len);
    if (sent < 0)
        throw std::system_error(errno, std::generic_category(), "Can not notify init system");
}
