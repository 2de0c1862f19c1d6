// What the log viewer knows of each line of a pane, in the order of the pane's lines: its
// severity (LogSeverity::Line, packed), whether it matches the search, whether it is a message
// of this program rather than log text. Also the line's number in the log, which stays right
// when older lines are dropped or the view is cleared, and the counts of errors and warnings.
#pragma once

#include "admin/LogSeverity.h"

#include <QtGlobal>

#include <array>
#include <deque>
#include <vector>

class LogLineStates final {
public:
    static constexpr quint8 SEVERITY_BITS = 0x3f;  // LogSeverity::Line::packed()
    static constexpr quint8 MATCH = 0x40;
    static constexpr quint8 MESSAGE = 0x80;

    int size() const { return static_cast<int>(states_.size()); }
    quint8 at(int index) const { return states_[static_cast<size_t>(index)]; }
    LogSeverity::Line line(int index) const { return LogSeverity::Line::unpack(at(index) & SEVERITY_BITS); }
    bool matches(int index) const { return at(index) & MATCH; }
    bool message(int index) const { return at(index) & MESSAGE; }

    // Number in the log (from 1) of the line at `index`; lines of messages have none (0).
    qint64 line_number(int index) const { return message(index) ? 0 : first_line_ + index; }
    // The number the line at index 0 has, or would have were it no message.
    qint64 first_line() const { return first_line_; }
    // Index of a line by its number, or -1 when it is not held.
    int index_of(qint64 line_number) const;

    // The lines from `index` on become `states` (the last line held may have been continued
    // and new lines added behind it).
    void replace_from(int index, const std::vector<quint8> &states);
    void set_match(int index, bool on);
    void clear_matches();
    // The oldest `count` lines left the view (dropped for the memory bound).
    void drop_front(int count);
    // The view was emptied; numbering goes on.
    void clear();
    // The view shows `lines` lines of a message of this program; log lines go on below.
    void show_message(int lines);
    // Reading starts again from the log's start.
    void reset();

    // Errors (and worse) or warnings held; a traceback counts once, with its record.
    int errors() const { return counts_[static_cast<int>(Severity::Error)] + counts_[static_cast<int>(Severity::Critical)]; }
    int warnings() const { return counts_[static_cast<int>(Severity::Warning)]; }
    int matching_lines() const { return matching_; }

    // The first line after `from` (before it, when `backwards`) that starts an error or a
    // warning; wraps around; -1 when there is none.
    enum class Kind { Error, Warning, Match };
    int next(Kind kind, int from, bool backwards = false) const;

private:
    void count(quint8 state, int sign);
    static bool is(Kind kind, quint8 state);

    std::deque<quint8> states_;
    qint64 first_line_ = 1;
    // Lines of messages at the top (they have no number; first_line_ counts past them).
    int messages_ = 0;
    std::array<int, LogSeverity::SEVERITIES> counts_{};
    int matching_ = 0;
};
