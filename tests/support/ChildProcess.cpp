/*
 * Waits for and ends test child processes with blocking QProcess calls, so callers need no event
 * loop.
 */
#include "support/ChildProcess.h"

#include <QDeadlineTimer>

namespace ChildProcess {

QRegularExpressionMatch wait_for_line(QProcess &process, const QRegularExpression &pattern, int timeout_ms)
{
    QDeadlineTimer deadline(timeout_ms);
    // Every wait uses only the time left, so the whole call stays within timeout_ms.
    while (!deadline.hasExpired()) {
        while (process.canReadLine()) {
            const auto match = pattern.match(QString::fromUtf8(process.readLine()));
            if (match.hasMatch())
                return match;
        }
        // Stops early when no output comes before the deadline or the process ends.
        if (!process.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
    }
    return {};
}

void kill(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(5000);
}

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    // Escalates to SIGKILL when SIGTERM has not ended it within five seconds.
    if (!process.waitForFinished(5000))
        kill(process);
}

}  // namespace ChildProcess
