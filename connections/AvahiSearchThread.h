// Browses for the controllers' service while the discovery dialog is open and reports their
// announcements as signals; the browser's callbacks only emit, so the GUI is never blocked.
#pragma once

#include "connections/ServiceBrowser.h"

#include <QThread>

class AvahiSearchThread final : public QThread, private ServiceBrowser::Listener {
    Q_OBJECT
    Q_DISABLE_COPY(AvahiSearchThread)

public:
    static constexpr char SERVICE_TYPE[] = "_kelmond._tcp.local.";
    // How long the thread sleeps between two looks at an interruption request.
    static constexpr int SLEEP_STEP_MS = 100;

    explicit AvahiSearchThread(ServiceBrowserFactory factory = make_avahi_browser, QObject *parent = nullptr);

signals:
    void added(const QString &name, const QString &server, int port, const QString &type, const QString &ip);
    void updated(const QString &name, const QString &server, int port, const QString &type, const QString &ip);
    void removed(const QString &name, const QString &type);
    void responder_available(bool available);

protected:
    void run() override;

private:
    void service_added(const QString &name, const QString &server, int port, const QString &type,
                       const QString &ip) override;
    void service_updated(const QString &name, const QString &server, int port, const QString &type,
                         const QString &ip) override;
    void service_removed(const QString &name, const QString &type) override;
    void responder_changed(bool available) override;

    ServiceBrowserFactory factory_;
};
