// The service browser on the Avahi client library. Avahi runs its callbacks on the thread of
// its threaded poll; every object is made and freed there or while that thread is stopped.
#include "connections/ServiceBrowser.h"

#include <QLoggingCategory>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>

#include <map>

namespace {
Q_LOGGING_CATEGORY(lc, "avahisearch")

class AvahiBrowser final : public ServiceBrowser {
public:
    AvahiBrowser() = default;
    // Not copyable: the Avahi callbacks carry this object's address as their user data.
    AvahiBrowser(const AvahiBrowser &) = delete;
    AvahiBrowser &operator=(const AvahiBrowser &) = delete;

    // Does nothing when start never made a poll; otherwise resolvers and browser go before the
    // client, and the client before the poll that runs it.
    ~AvahiBrowser() override
    {
        if (!poll_)
            return;
        // After the stop no callback runs any more, so the objects can go without the lock.
        avahi_threaded_poll_stop(poll_);
        drop_browsing();
        if (client_)
            avahi_client_free(client_);
        avahi_threaded_poll_free(poll_);
    }

    void start(const QString &type, Listener &listener) override
    {
        listener_ = &listener;
        // "_kelmond._tcp.local." is the type "_kelmond._tcp" in the domain "local".
        QString full = type;
        if (full.endsWith(QLatin1Char('.')))
            full.chop(1);
        // Sections 0 and 1 form the type and the rest the domain; a type with no third section
        // leaves domain_ empty.
        type_ = full.section(QLatin1Char('.'), 0, 1).toUtf8();
        domain_ = full.section(QLatin1Char('.'), 2).toUtf8();
        poll_ = avahi_threaded_poll_new();
        if (!poll_) {
            qCWarning(lc, "Cannot start the mDNS browser");
            // The listener hears of the failure at once, on the calling thread, since no callback
            // will run.
            listener.responder_changed(false);
            return;
        }
        int error = 0;
        // Without a daemon the client waits for one instead of failing; without the system's
        // message bus it fails.
        client_ = avahi_client_new(avahi_threaded_poll_get(poll_), AVAHI_CLIENT_NO_FAIL, &AvahiBrowser::on_client, this,
                                   &error);
        if (!client_) {
            qCWarning(lc, "Cannot reach the mDNS responder: %s", avahi_strerror(error));
            listener.responder_changed(false);
            return;
        }
        // Callbacks begin only once the poll thread runs, and from then on they use listener_,
        // type_ and domain_ from that thread.
        if (avahi_threaded_poll_start(poll_) < 0)
            qCWarning(lc, "Cannot start the mDNS browser thread");
    }

private:
    // One instance as seen on one interface and protocol; reported turns true at its first
    // resolution, so later ones arrive as updates.
    struct Resolving {
        AvahiIfIndex interface;
        AvahiProtocol protocol;
        QByteArray name;
        bool reported = false;
    };

    QString full_name(const QByteArray &name) const
    {
        // "plc1" with the type "_kelmond._tcp" in the domain "local" gives
        // "plc1._kelmond._tcp.local.".
        return QString::fromUtf8(name) + QLatin1Char('.') + full_type();
    }
    QString full_type() const
    {
        return QString::fromUtf8(type_) + QLatin1Char('.') + QString::fromUtf8(domain_) + QLatin1Char('.');
    }

    // Resolvers are freed before the browser that found them; runs after a daemon loss and from
    // the destructor.
    void drop_browsing()
    {
        for (auto &entry : resolvers_)
            avahi_service_resolver_free(entry.first);
        resolvers_.clear();
        if (browser_)
            avahi_service_browser_free(browser_);
        browser_ = nullptr;
    }

    static void on_client(AvahiClient *client, AvahiClientState state, void *self)
    {
        auto *me = static_cast<AvahiBrowser *>(self);
        switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            me->listener_->responder_changed(true);
            // Only one browser per daemon connection; after a loss drop_browsing has cleared
            // browser_, so the next running state browses afresh.
            if (!me->browser_) {
                // AVAHI_PROTO_INET limits browsing to IPv4, as the resolvers are limited too.
                me->browser_ = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, me->type_.constData(),
                                                         me->domain_.constData(), AvahiLookupFlags(0),
                                                         &AvahiBrowser::on_browse, me);
                if (!me->browser_)
                    qCWarning(lc, "Cannot browse for %s: %s", me->type_.constData(),
                              avahi_strerror(avahi_client_errno(client)));
            }
            break;
        case AVAHI_CLIENT_CONNECTING:
        case AVAHI_CLIENT_FAILURE:
            // The daemon went away: its browser and resolvers went with it.
            qCWarning(lc, "The mDNS responder is not available: %s", avahi_strerror(avahi_client_errno(client)));
            // Freed handles leave resolvers_ and browser_, so a reconnection starts with none.
            me->drop_browsing();
            me->listener_->responder_changed(false);
            break;
        default:
            break;
        }
    }

    static void on_browse(AvahiServiceBrowser *, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
                          const char *name, const char *type, const char *domain, AvahiLookupResultFlags, void *self)
    {
        auto *me = static_cast<AvahiBrowser *>(self);
        const QByteArray instance(name ? name : "");
        auto same = [&](const Resolving &r) { return r.interface == interface && r.protocol == protocol && r.name == instance; };
        switch (event) {
        case AVAHI_BROWSER_NEW: {
            // The same instance on the same interface and protocol is resolved once; on another
            // interface it gets a resolver of its own.
            for (const auto &entry : me->resolvers_)
                if (same(entry.second))
                    return;
            // Kept while the instance exists, so that changes of its records come as updates.
            AvahiServiceResolver *resolver =
                avahi_service_resolver_new(me->client_of_browser(), interface, protocol, name, type, domain, AVAHI_PROTO_INET,
                                           AvahiLookupFlags(0), &AvahiBrowser::on_resolve, me);
            // Keyed by the resolver handle, so on_resolve can find the instance it resolves.
            if (resolver)
                me->resolvers_.emplace(resolver, Resolving{interface, protocol, instance});
            else
                qCDebug(lc, "Cannot resolve %s", name);
            break;
        }
        case AVAHI_BROWSER_REMOVE: {
            bool elsewhere = false;
            // Frees the resolver for this interface and protocol and notes whether the name is
            // still held elsewhere: with plc1 on two interfaces, losing one keeps its row.
            for (auto it = me->resolvers_.begin(); it != me->resolvers_.end();) {
                if (same(it->second)) {
                    avahi_service_resolver_free(it->first);
                    it = me->resolvers_.erase(it);
                } else {
                    elsewhere = elsewhere || it->second.name == instance;
                    ++it;
                }
            }
            // Seen on another interface still: the controller has not gone.
            if (!elsewhere)
                me->listener_->service_removed(me->full_name(instance), me->full_type());
            break;
        }
        case AVAHI_BROWSER_FAILURE:
            qCWarning(lc, "Browsing failed: %s", avahi_strerror(avahi_client_errno(me->client_of_browser())));
            break;
        default:
            break;
        }
    }

    static void on_resolve(AvahiServiceResolver *resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                           const char *name, const char *, const char *, const char *host_name, const AvahiAddress *address,
                           uint16_t port, AvahiStringList *, AvahiLookupResultFlags, void *self)
    {
        auto *me = static_cast<AvahiBrowser *>(self);
        auto it = me->resolvers_.find(resolver);
        // Only resolvers held in resolvers_ report; a result for any other is ignored.
        if (it == me->resolvers_.end())
            return;
        if (event != AVAHI_RESOLVER_FOUND || !address || address->proto != AVAHI_PROTO_INET) {
            // Not resolvable now. The resolver is kept: it goes on watching the instance's records
            // and reports it found when they come, which the browser would never announce again.
            qCDebug(lc, "Could not resolve %s yet", name ? name : "");
            return;
        }
        char ip[AVAHI_ADDRESS_STR_MAX] = {};
        avahi_address_snprint(ip, sizeof ip, address);
        // A trailing point marks the host name as fully qualified; Announcement::host_names
        // removes it again.
        const QString server = QString::fromUtf8(host_name ? host_name : "") + QLatin1Char('.');
        const QString full = me->full_name(it->second.name);
        // The first resolution reports the instance as added, every later one as updated.
        if (std::exchange(it->second.reported, true))
            me->listener_->service_updated(full, server, port, me->full_type(), QString::fromLatin1(ip));
        else
            me->listener_->service_added(full, server, port, me->full_type(), QString::fromLatin1(ip));
    }

    // Called only from on_browse, while browser_ is set.
    AvahiClient *client_of_browser() const { return avahi_service_browser_get_client(browser_); }

    // Set by start; callbacks use it from the poll thread.
    Listener *listener_ = nullptr;
    QByteArray type_;
    QByteArray domain_;
    AvahiThreadedPoll *poll_ = nullptr;
    AvahiClient *client_ = nullptr;
    AvahiServiceBrowser *browser_ = nullptr;
    // Live resolvers and the instance each one watches.
    std::map<AvahiServiceResolver *, Resolving> resolvers_;
};

}  // namespace

// The browser does nothing until start is called.
std::unique_ptr<ServiceBrowser> make_avahi_browser()
{
    return std::make_unique<AvahiBrowser>();
}
