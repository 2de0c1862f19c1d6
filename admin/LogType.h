// Which log a piece of log text belongs to.
#pragma once

#include <QMetaType>

enum class LogType : int {
    NONE = 0,    // ignored by the viewer
    APP = 1,     // the PLC program's log
    DAEMON = 2,  // the service's own log
};
Q_DECLARE_METATYPE(LogType)
