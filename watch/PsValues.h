// Reads the whole process image every 200 ms on a thread of its own and hands each image to
// the GUI thread by a queued signal.
#pragma once

#include <QByteArray>
#include <QThread>

class PsValues final : public QThread {
    Q_OBJECT

public:
    using QThread::QThread;
    static constexpr int CYCLE_MS = 200;

signals:
    // An empty image: it could not be read.
    void process_image_received(const QByteArray &image);
    // The service answered with a fault: its process-image driver was reset.
    void driver_reset_detected();

protected:
    void run() override;
};
