// The two measuring cursors of a trend, A and B, without widgets: where they stand, the time
// between them, and what each trace reads at them. A trace reads the value that stands at a
// cursor's time (its last sample at or before it, as the plot draws it); in a gap, or where the
// trace had no value yet, it reads nothing, and says which of the two it is.
#pragma once

#include "watch/TrendBuffer.h"

#include <QCoreApplication>
#include <QString>

#include <optional>

class TrendCursors final {
    Q_DECLARE_TR_FUNCTIONS(TrendCursors)

public:
    enum class Which { A, B };

    // One trace at one cursor.
    struct Reading {
        enum class State { Value, Gap, NoValue };
        State state = State::NoValue;
        std::optional<double> value;  // the number plotted; none in a gap, and for no number
        QString text;                 // as the trace's row shows it, or why there is none
    };
    // One trace at both cursors.
    struct Row {
        Reading a, b;
        QString delta;  // B minus A in the trace's format; empty unless both have a number
    };

    void set(Which which, std::optional<qint64> time_ms);
    std::optional<qint64> at(Which which) const { return which == Which::A ? a_ : b_; }
    bool any() const { return a_ || b_; }
    void clear();
    // B minus A, when both are set.
    std::optional<qint64> delta_ms() const;
    // The cursor within `reach` of the time, the nearer one where both are.
    std::optional<Which> nearest(qint64 time_ms, qint64 reach) const;

    static Reading read(const TrendBuffer &buffer, int trace, qint64 time_ms);
    Row row(const TrendBuffer &buffer, int trace) const;

    // A difference of a trace's values as the trace shows numbers, with its sign: "+0x1F" for a
    // hexadecimal row, "-1" for a bit, "+0.25" for a float.
    static QString delta_text(const TrendBuffer::Trace &trace, double a, double b);
    // A time span as a user reads it: "750 ms", "1.250 s", "2 min 5.000 s".
    static QString duration_text(qint64 ms);

private:
    std::optional<qint64> a_, b_;
};
