#include "watch/PsValues.h"

#include "watch/ProcessImage.h"

void PsValues::run()
{
    while (!isInterruptionRequested()) {
        const ImageRead read = read_process_image();
        if (read.outcome == ImageRead::Outcome::driver_reset) {
            requestInterruption();
            emit driver_reset_detected();
        } else {
            emit process_image_received(read.image.bytes());
        }
        // Sleep in short steps so that a stop request ends the thread promptly.
        for (int slept = 0; slept < CYCLE_MS && !isInterruptionRequested(); slept += 20)
            QThread::msleep(20);
    }
}
