// Makes decoded log text fit to be shown as plain text. Programs that write to a terminal
// colour their output with ANSI escape sequences; shown raw they read as garbage ("ESC[31m"),
// so they are removed, also when a sequence is cut between two pieces of the log. A NUL byte
// shows as the control picture "␀" (elsewhere a NUL can end a text early), and carriage
// returns, which a view shows as boxes, go.
#pragma once

#include <QString>

class LogTextCleaner final {
public:
    // Longest escape sequence held back for the next piece: a longer one is no sequence that a
    // terminal would take, and its escape character is dropped and the rest shown.
    static constexpr int MAX_SEQUENCE = 256;

    QString clean(const QString &piece);
    // Forgets a held-back start of a sequence (the stream starts anew).
    void reset() { pending_.clear(); }
    int pending() const { return static_cast<int>(pending_.size()); }

private:
    QString pending_;
};
