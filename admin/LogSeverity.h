// How severe a log line is, read from the line itself: the service writes records as
// "2026-12-16 03:12:00 [ERROR   ] message" (the level name padded to eight), Python's default
// format is "ERROR:logger:message", and a Python traceback ("Traceback (most recent call last):"
// up to its exception line) is one error, whatever line-by-line shape it has.
#pragma once

#include <QStringView>

enum class Severity : int {
    None = 0,  // no level recognised
    Debug = 1,
    Info = 2,
    Warning = 3,
    Error = 4,
    Critical = 5,
};

class LogSeverity final {
public:
    static constexpr int SEVERITIES = 6;

    // What one line is, and what the next line needs to know of it.
    struct Line {
        Severity severity = Severity::None;
        // The line belongs to the record or traceback of the line before (it is not counted
        // as an error of its own, and "next error" passes over it).
        bool continuation = false;
        // A traceback is open after this line: indented lines continue it.
        bool in_traceback = false;

        // Packed into an int that fits a text block's user state (never -1, Qt's "unset").
        int packed() const;
        static Line unpack(int state);
        bool operator==(const Line &other) const = default;
    };

    // `previous` is what the line before was (a default Line at the start of the log).
    static Line classify(QStringView line, const Line &previous);
    // The level named by a word ("WARNING", "WARN", "ERROR", ...), or None.
    static Severity from_word(QStringView word);
};
