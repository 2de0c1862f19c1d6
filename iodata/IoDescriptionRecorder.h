// Keeps the IO description and the MQTT base topic of every controller this program connects to
// (IoDescriptionCache), read on a thread of the recorder's own right after the connection is made,
// so that the MQTT view knows them later without a connection. The description is read only where
// the service offers it at that moment (its process-image server runs): recording never starts it.
// The watch mode keeps the description it reads as well.
#pragma once

#include "iodata/IoDescriptionCache.h"

#include <QObject>
#include <QThreadPool>

class ConnectionManager;

class IoDescriptionRecorder final : public QObject {
    Q_OBJECT

public:
    // Records at every connection_established of `manager`.
    explicit IoDescriptionRecorder(ConnectionManager &manager, const IoDescriptionCache &cache = IoDescriptionCache(),
                                   QObject *parent = nullptr);
    ~IoDescriptionRecorder() override;

    // Reads what the live connection offers now and keeps it; returns at once.
    void record();
    // Waits for the reads under way.
    void wait();

signals:
    // The cache of that connection was written (on the GUI thread).
    void recorded(const QString &connection_id);

private:
    ConnectionManager &manager_;
    IoDescriptionCache cache_;
    QThreadPool pool_;
};
