// A DNS-SD service browser: reports the instances of one service type as they are announced,
// change and go. Backends: the Avahi client library (make_avahi_browser); tests use their own.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class ServiceBrowser {
public:
    // Called on the browser's own thread.
    class Listener {
    public:
        virtual ~Listener() = default;
        // Once per IPv4 address of a newly resolved instance. `name` is the instance's full
        // DNS-SD name, `server` the announced host name with its trailing point.
        virtual void service_added(const QString &name, const QString &server, int port, const QString &type,
                                   const QString &ip) = 0;
        virtual void service_updated(const QString &name, const QString &server, int port, const QString &type,
                                     const QString &ip) = 0;
        virtual void service_removed(const QString &name, const QString &type) = 0;
        // The system's mDNS responder is there (true) or not (false); without it nothing is
        // found, and browsing starts by itself once it comes.
        virtual void responder_changed(bool available) { Q_UNUSED(available) }
    };

    virtual ~ServiceBrowser() = default;

    // Starts browsing for `type` (e.g. "_kelmond._tcp.local."). The listener is called until the
    // browser is destroyed; the destructor returns only after the last call has ended.
    virtual void start(const QString &type, Listener &listener) = 0;
};

using ServiceBrowserFactory = std::function<std::unique_ptr<ServiceBrowser>()>;

// A browser on the system's Avahi daemon. Without a daemon it waits for one to appear.
std::unique_ptr<ServiceBrowser> make_avahi_browser();
