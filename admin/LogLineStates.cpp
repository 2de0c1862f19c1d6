/*
 * Holds one state byte per line of a pane in a deque, with running counts of record severities and
 * of matching lines that each change keeps right through count(), and the log number of index 0.
 * Message lines at the front are counted in messages_ and take no number of their own.
 */
#include "admin/LogLineStates.h"

int LogLineStates::index_of(qint64 line_number) const
{
    const qint64 index = line_number - first_line_;
    // A number that falls on a message line gives -1, as message lines have no number.
    if (index < 0 || index >= size() || message(static_cast<int>(index)))
        return -1;
    return static_cast<int>(index);
}

void LogLineStates::count(quint8 state, int sign)
{
    const LogSeverity::Line line = LogSeverity::Line::unpack(state & SEVERITY_BITS);
    // Continuation lines and messages add no severity count, so a traceback counts once with its
    // record.
    if (!line.continuation && !(state & MESSAGE))
        counts_[static_cast<int>(line.severity)] += sign;
    if (state & MATCH)
        matching_ += sign;
}

void LogLineStates::replace_from(int index, const std::vector<quint8> &states)
{
    index = std::clamp(index, 0, size());
    // Counts of the lines replaced are taken back first, so the totals cover only what is held.
    for (int i = index; i < size(); ++i)
        count(at(i), -1);
    states_.resize(static_cast<size_t>(index));
    for (const quint8 state : states) {
        states_.push_back(state);
        count(state, +1);
    }
}

void LogLineStates::set_match(int index, bool on)
{
    quint8 &state = states_[static_cast<size_t>(index)];
    // No change means no count, so matching_ moves only on a real flip of the bit.
    if (bool(state & MATCH) == on)
        return;
    count(state, -1);
    state = on ? (state | MATCH) : (state & ~MATCH);
    count(state, +1);
}

void LogLineStates::clear_matches()
{
    for (quint8 &state : states_)
        state &= ~MATCH;
    matching_ = 0;
}

void LogLineStates::drop_front(int count_dropped)
{
    count_dropped = std::clamp(count_dropped, 0, size());
    for (int i = 0; i < count_dropped; ++i) {
        // A dropped message line also leaves messages_, which keeps counting only those still at
        // the front.
        if (message(0))
            --messages_;
        count(at(0), -1);
        states_.pop_front();
    }
    // Messages count as lines of the view, not of the log: only log lines move the numbering.
    first_line_ += count_dropped;
}

void LogLineStates::clear()
{
    first_line_ += size() - messages_;
    states_.clear();
    messages_ = 0;
    counts_ = {};
    matching_ = 0;
}

void LogLineStates::show_message(int lines)
{
    // The message replaces what was shown; the next log line keeps its number.
    const qint64 next_line = first_line_ + size() - messages_;
    states_.assign(static_cast<size_t>(lines), MESSAGE);
    messages_ = lines;
    first_line_ = next_line - lines;
    counts_ = {};
    matching_ = 0;
}

void LogLineStates::reset()
{
    states_.clear();
    first_line_ = 1;
    messages_ = 0;
    counts_ = {};
    matching_ = 0;
}

bool LogLineStates::is(Kind kind, quint8 state)
{
    if (state & MESSAGE)
        return false;
    if (kind == Kind::Match)
        return state & MATCH;
    const LogSeverity::Line line = LogSeverity::Line::unpack(state & SEVERITY_BITS);
    if (line.continuation)
        return false;
    return kind == Kind::Error ? line.severity >= Severity::Error : line.severity == Severity::Warning;
}

int LogLineStates::next(Kind kind, int from, bool backwards) const
{
    const int n = size();
    if (n == 0)
        return -1;
    const int step = backwards ? n - 1 : 1;  // one back is n - 1 forwards, modulo n
    // A from outside the lines starts at the last line (backwards) or at 0 and checks that line
    // itself; otherwise the scan starts one step past from, e.g. n 5, from 0, backwards gives 4.
    int index = ((from % n) + n) % n;
    if (from < 0 || from >= n)
        index = backwards ? n - 1 : 0;
    else
        index = (index + step) % n;
    for (int i = 0; i < n; ++i, index = (index + step) % n) {
        if (is(kind, at(index)))
            return index;
    }
    return -1;
}
