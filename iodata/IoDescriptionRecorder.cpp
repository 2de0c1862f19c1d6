/*
 * Reads the MQTT base topic and the IO description of the live connection each time a connection
 * is established, and stores them through a copy of the IoDescriptionCache. record gathers the
 * settings, the proxy and whether get_config exists on the calling thread, then queues a task on a
 * one-thread pool. That task calls the service through the proxy and announces a written cache
 * with the recorded signal, queued back to the recorder's thread. wait, which the destructor also
 * calls, blocks until the queued tasks have finished.
 */
#include "iodata/IoDescriptionRecorder.h"

#include "connection/ConnectionManager.h"
#include "connection/ServerProxy.h"

#include <QLoggingCategory>

#include <memory>

namespace {

Q_LOGGING_CATEGORY(lc, "pellicon.iodata")

}  // namespace

IoDescriptionRecorder::IoDescriptionRecorder(ConnectionManager &manager, const IoDescriptionCache &cache, QObject *parent)
    : QObject(parent), manager_(manager), cache_(cache)
{
    // One thread runs the tasks one after another, so the reads for successive connections never
    // overlap and finish in the order they were started.
    pool_.setMaxThreadCount(1);
    connect(&manager_, &ConnectionManager::connection_established, this, &IoDescriptionRecorder::record);
}

IoDescriptionRecorder::~IoDescriptionRecorder()
{
    // The tasks capture this, so they must be done before the object goes away.
    wait();
}

void IoDescriptionRecorder::record()
{
    // The settings are copied here on the calling thread; the task uses only the id and name taken
    // from this copy.
    const OrvoSettings live = manager_.settings();
    // Simulated, unconnected or unidentified connections are not recorded, because the id is what
    // the cache stores under.
    if (manager_.simulating() || !manager_.connected() || live.internal_id.isEmpty())
        return;
    const bool config = manager_.has_xml_func(QStringLiteral("get_config"));
    std::shared_ptr<ServerProxy> proxy;
    try {
        // A failure to get a proxy is logged, and then nothing is queued.
        proxy = manager_.get_cli();
    } catch (const std::exception &e) {
        qCWarning(lc, "Cannot read the IO description: %s", e.what());
    }
    if (!proxy)
        return;
    const QString id = live.internal_id, name = live.name;
    // The task gets its own copy of the cache, and also copies of id, name, config and the proxy
    // pointer, so it reads no member of the recorder except through this.
    const IoDescriptionCache cache = cache_;
    pool_.start([=] {
        bool written = false;
        try {
            if (config) {
                const QString base = proxy->call(QStringLiteral("get_config")).toMap().value(QStringLiteral("mqttbasetopic")).toString();
                QString error;
                if (!base.isEmpty() && !cache.remember_base_topic(id, name, base, &error))
                    qCWarning(lc, "Cannot keep the MQTT base topic of %s: %s", qUtf8Printable(name), qUtf8Printable(error));
                // The base-topic step and the description step each catch their own exceptions, so
                // a failing get_config does not stop the description from being read.
                written = !base.isEmpty();
            }
        } catch (const std::exception &e) {
            qCInfo(lc, "Cannot read the MQTT base topic of %s: %s", qUtf8Printable(name), e.what());
        }
        try {
            // Offered only while the process-image server runs, which the method list of the
            // moment tells (the one read at connecting is older).
            const QStringList methods = proxy->call(QStringLiteral("system.listMethods")).toStringList();
            if (methods.contains(QStringLiteral("ps_inps")) && methods.contains(QStringLiteral("ps_outs"))) {
                const QVariant inputs = proxy->call(QStringLiteral("ps_inps"));
                const QVariant outputs = proxy->call(QStringLiteral("ps_outs"));
                QString error;
                // An answer of either call in any form other than bytes is refused before anything
                // is stored, and the reason is logged.
                if (inputs.userType() != QMetaType::QByteArray || outputs.userType() != QMetaType::QByteArray)
                    error = QStringLiteral("the answer is no pickle");
                else if (cache.remember_description(id, name, inputs.toByteArray(), outputs.toByteArray(), &error))
                    written = true;
                if (!error.isEmpty())
                    qCWarning(lc, "Cannot keep the IO description of %s: %s", qUtf8Printable(name), qUtf8Printable(error));
            }
        } catch (const std::exception &e) {
            qCWarning(lc, "Cannot read the IO description of %s: %s", qUtf8Printable(name), e.what());
        }
        if (written)
            // The destructor waits for this task, and a queued call to a deleted object is dropped.
            QMetaObject::invokeMethod(this, [this, id] { emit recorded(id); }, Qt::QueuedConnection);
    });
}

void IoDescriptionRecorder::wait()
{
    pool_.waitForDone();
}
