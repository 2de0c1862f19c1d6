/*
 * Runs a service browser built by the factory on the worker thread and passes each of its
 * callbacks on as the matching signal. run starts the browser for SERVICE_TYPE, then polls for an
 * interruption request and destroys the browser before the thread ends.
 */
#include "connections/AvahiSearchThread.h"

AvahiSearchThread::AvahiSearchThread(ServiceBrowserFactory factory, QObject *parent)
    : QThread(parent), factory_(std::move(factory))
{
}

void AvahiSearchThread::run()
{
    // With no factory, or a factory that yields no browser, nothing is announced and the thread
    // just waits to be interrupted.
    std::unique_ptr<ServiceBrowser> browser = factory_ ? factory_() : nullptr;
    if (browser)
        browser->start(QString::fromLatin1(SERVICE_TYPE), *this);
    // A stop request is noticed within about SLEEP_STEP_MS, 100 ms.
    while (!isInterruptionRequested())
        msleep(SLEEP_STEP_MS);
    // Closes the responder; no callback runs after this.
    browser.reset();
}

void AvahiSearchThread::service_added(const QString &name, const QString &server, int port, const QString &type,
                                      const QString &ip)
{
    emit added(name, server, port, type, ip);
}

void AvahiSearchThread::service_updated(const QString &name, const QString &server, int port, const QString &type,
                                        const QString &ip)
{
    emit updated(name, server, port, type, ip);
}

void AvahiSearchThread::service_removed(const QString &name, const QString &type)
{
    emit removed(name, type);
}

void AvahiSearchThread::responder_changed(bool available)
{
    emit responder_available(available);
}
