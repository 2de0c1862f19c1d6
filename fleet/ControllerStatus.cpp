/*
 * Turns a polled status into a script key and a translated text. Reach decides first, and only an
 * answered controller with an exit code goes through ConnectionManager's exit-code mapping.
 */
#include "fleet/ControllerStatus.h"

#include "connection/ConnectionManager.h"

#include <QCoreApplication>

QString ControllerStatus::state_key() const
{
    switch (reach) {
    case Reach::unknown: return QStringLiteral("unknown");
    case Reach::unreachable: return QStringLiteral("unreachable");
    case Reach::bad_answer: return QStringLiteral("bad_answer");
    // The key is not_polled, not the enumerator's name.
    case Reach::ssh_not_polled: return QStringLiteral("not_polled");
    case Reach::answered: break;
    }
    // An answer without an exit code is reported as unknown, like a controller that was never
    // polled.
    if (!exit_code)
        return QStringLiteral("unknown");
    switch (ConnectionManager::status_for_exit_code(*exit_code).second) {
    case StatusKind::running: return QStringLiteral("running");
    case StatusKind::fault: return QStringLiteral("failed");
    // Every StatusKind other than running and fault maps to stopped.
    default: return QStringLiteral("stopped");
    }
}

QString ControllerStatus::state_text() const
{
    switch (reach) {
    case Reach::unknown: return QCoreApplication::translate("ControllerStatus", "Not polled yet");
    case Reach::unreachable: return QCoreApplication::translate("ControllerStatus", "Not reachable");
    case Reach::bad_answer: return QCoreApplication::translate("ControllerStatus", "Invalid answer");
    case Reach::ssh_not_polled: return QCoreApplication::translate("ControllerStatus", "SSH, not polled");
    case Reach::answered: break;
    }
    if (!exit_code)
        return QCoreApplication::translate("ControllerStatus", "Unknown");
    // This is the first element of the same pair whose second element decides state_key.
    return ConnectionManager::status_for_exit_code(*exit_code).first;
}
