// Helpers for the helper services that tests run as child processes.
#pragma once

#include <QProcess>
#include <QRegularExpression>

namespace ChildProcess {

// Reads output lines until one matches, or the time is up (then the match is empty).
QRegularExpressionMatch wait_for_line(QProcess &process, const QRegularExpression &pattern, int timeout_ms);
// SIGKILL, like a crash.
void kill(QProcess &process);
// SIGTERM, then SIGKILL after five seconds.
void stop(QProcess &process);

}  // namespace ChildProcess
