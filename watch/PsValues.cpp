#include "watch/PsValues.h"

#include "connection/ConnectionManager.h"
#include "connection/RemoteError.h"
#include "watch/ProcessImage.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lc, "psvalues")
}

void PsValues::run()
{
    while (!isInterruptionRequested()) {
        try {
            const QVariant answer = cm().call_remote_function(QStringLiteral("ps_values"), {}, {}, true);
            emit process_image_received(ProcessImage::from_variant(answer).bytes());
        } catch (const XmlRpcFault &) {
            qCWarning(lc, "Detected Lumexa reset.");
            requestInterruption();
            emit driver_reset_detected();
        } catch (const std::exception &e) {
            qCWarning(lc, "Can not read the process image: %s", e.what());
            emit process_image_received({});
        }
        // Sleep in short steps so that a stop request ends the thread promptly.
        for (int slept = 0; slept < CYCLE_MS && !isInterruptionRequested(); slept += 20)
            QThread::msleep(20);
    }
}
