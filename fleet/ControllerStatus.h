// What one polling round learnt of one saved controller.
#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <chrono>
#include <optional>

struct ControllerStatus {
    enum class Reach {
        unknown,         // not polled yet
        answered,        // the service answered this round
        unreachable,     // no answer this round (refused, timed out, lost): see `reason`
        bad_answer,      // an answer that is no valid status (a fault, garbage): see `reason`
        ssh_not_polled,  // an SSH connection, and tunnels for polling are off
    };

    QString id;  // the saved connection's internal id
    QString name;
    QString folder;
    QString address;  // host, socket path or "host (SSH)", for people

    Reach reach = Reach::unknown;
    QString reason;  // why unreachable this round, for people
    QString version;
    int access_level = -1;
    std::optional<int> exit_code;
    std::chrono::milliseconds round_trip{0};
    QString last_error;      // the latest failure, kept after the controller answers again
    QDateTime last_answer;   // UTC; invalid until the first answer

    bool answered() const { return reach == Reach::answered; }
    // "running", "stopped", ... for scripts (--json), from the exit code; "unreachable" and
    // "not polled" otherwise.
    QString state_key() const;
    // The main window's status text of the exit code, or what keeps it from being known.
    QString state_text() const;
};

Q_DECLARE_METATYPE(ControllerStatus)
