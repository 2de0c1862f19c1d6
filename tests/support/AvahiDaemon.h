// A real mDNS responder for discovery tests: a D-Bus system bus and avahi-daemon restricted to
// the loopback interface, started when none runs, and avahi-publish announcements. Everything
// it started is stopped again when it goes.
#pragma once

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
    int run_publisher(const QStringList &arguments);
    void stop_everything();

    QTemporaryDir dir_;
    qint64 bus_pid_ = 0;
    bool daemon_started_ = false;
    std::vector<std::unique_ptr<QProcess>> publishers_;
};
