// A real mDNS responder for discovery tests, of the test's own: a private D-Bus bus and an
// avahi-daemon on it, in a mount and network namespace of their own (so that its pid file and
// its loopback never meet the machine's), and avahi-publish announcements. The test process and
// the publishers find the private bus through DBUS_SYSTEM_BUS_ADDRESS while it runs, at one
// address for the whole process (the message bus library reads it only once). The
// machine's own bus and daemon are never touched; everything started here is stopped again.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

class AvahiDaemon final {
public:
    AvahiDaemon();
    ~AvahiDaemon();
    AvahiDaemon(const AvahiDaemon &) = delete;
    AvahiDaemon &operator=(const AvahiDaemon &) = delete;

    // Makes a responder available; returns why it could not (empty on success), for QSKIP.
    QString start();

    // Announces the service `type` as `name` on `port`, for the host `host` (this machine when
    // empty) until withdrawn. Returns the announcement's handle, or -1 when it failed.
    int publish_service(const QString &name, int port, const QString &host = {},
                        const QString &type = QStringLiteral("_kelmond._tcp"));
    // Announces that `host` (e.g. "ctl2.local") has the address `ip`.
    int publish_address(const QString &host, const QString &ip);
    // Ends an announcement; its goodbye reaches the browsers.
    void withdraw(int handle);

private:
    static QString bus_socket();
    QString start_bus();
    QString start_daemon();
    int run_publisher(const QStringList &arguments);
    void stop_everything();

    QTemporaryDir dir_;
    std::unique_ptr<QProcess> bus_;
    std::unique_ptr<QProcess> daemon_;
    bool bus_address_set_ = false;
    QByteArray previous_bus_address_;
    std::vector<std::unique_ptr<QProcess>> publishers_;
};
