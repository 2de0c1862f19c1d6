// Readiness notification for an init system that listens on the datagram socket named by
// the environment variable NOTIFY_SOCKET.
#pragma once

#include <QByteArray>

class InitNotifier final {
public:
    // Reads NOTIFY_SOCKET; without it the notifier is inert. Throws std::system_error when the
    // socket cannot be created.
    InitNotifier();
    explicit InitNotifier(const QByteArray &socket_address);
    ~InitNotifier();
    InitNotifier(const InitNotifier &) = delete;
    InitNotifier &operator=(const InitNotifier &) = delete;

    bool active() const { return fd_ >= 0; }
    // Sends one datagram; throws std::system_error when sending fails. Does nothing when inert.
    void send(const QByteArray &message);

private:
    QByteArray address_;
    int fd_ = -1;
};
