// What the status field says of the controller; each window shows a kind in its own way.
#pragma once

#include <QMetaType>

enum class StatusKind {
    running,        // the control program runs
    stopped,        // not running, by itself or by the user
    fault,          // the program failed, or the service does not answer
    simulating,     // the local simulator stands in for a controller
    not_connected,
};
Q_DECLARE_METATYPE(StatusKind)
