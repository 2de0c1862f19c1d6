// Which lines of a log pane are shown: all, those that match the search, or those that do not,
// and only lines of the chosen severities. A traceback is shown or hidden with its record, as
// it has the record's severity.
#pragma once

#include "admin/LogLineStates.h"

class LogFilter final {
public:
    enum class Mode { All, Matching, NotMatching };

    Mode mode = Mode::All;
    // One bit per Severity; lines without a recognised level are Severity::None.
    int severities = ALL_SEVERITIES;

    static constexpr int ALL_SEVERITIES = (1 << LogSeverity::SEVERITIES) - 1;

    bool active() const { return mode != Mode::All || severities != ALL_SEVERITIES; }
    bool shows(Severity severity) const { return severities & (1 << static_cast<int>(severity)); }
    void set_shown(Severity severity, bool shown)
    {
        severities = shown ? (severities | (1 << static_cast<int>(severity))) : (severities & ~(1 << static_cast<int>(severity)));
    }

    // Whether a line with this state is shown (messages of this program always are).
    bool accepts(quint8 state) const
    {
        if (state & LogLineStates::MESSAGE)
            return true;
        if (!shows(LogSeverity::Line::unpack(state & LogLineStates::SEVERITY_BITS).severity))
            return false;
        switch (mode) {
        case Mode::All:
            return true;
        case Mode::Matching:
            return state & LogLineStates::MATCH;
        case Mode::NotMatching:
            return !(state & LogLineStates::MATCH);
        }
        return true;
    }

    bool operator==(const LogFilter &other) const = default;
};
