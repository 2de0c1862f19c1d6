// The fast trace's trigger: watches one trace of the columns as they come and captures a stretch
// around the moment its condition is met: the last `pre_ms` before it (the pre-trigger buffer)
// and `length_ms` from it on. Single capture stops after one; repeated capture arms again.
//
// The conditions look at a value and the one before it, both present: rises (below the level,
// then at or above it), falls (above, then at or below), crosses (either) and equals (another
// value, then the level). A column without a value for the trace starts the comparison afresh,
// so a gap never triggers.
#pragma once

#include "watch/TrendBuffer.h"

#include <deque>
#include <optional>
#include <vector>

class TraceTrigger final {
public:
    enum class Condition { Rises, Falls, Crosses, Equals };
    struct Setup {
        int trace = 0;  // index in the plan the columns were decoded by
        Condition condition = Condition::Rises;
        double level = 0.5;
        qint64 pre_ms = 1000;
        qint64 length_ms = 5000;
        bool repeat = false;
    };
    struct Capture {
        qint64 trigger_ms = 0;
        std::vector<TrendBuffer::Column> columns;  // oldest first, the pre-trigger part included
    };
    enum class State { Armed, Capturing, Done };
    // A capture holds at most this many columns, however long it is asked to be.
    static constexpr size_t MAX_COLUMNS = size_t(TrendBuffer::MAX_FAST_SAMPLES);

    explicit TraceTrigger(const Setup &setup);

    // Takes the next column. Returns true when it completed a capture (take() has it).
    bool feed(const TrendBuffer::Column &column);
    State state() const { return state_; }
    // Captures completed since the last call, oldest first.
    std::vector<Capture> take();
    // Starts waiting for the condition again (after a single capture, or to drop one under way).
    void rearm();

    // Whether the step from `before` to `now` meets the condition.
    static bool met(Condition condition, double level, double before, double now);

private:
    Setup setup_;
    State state_ = State::Armed;
    std::deque<TrendBuffer::Column> pre_;  // the last pre_ms while armed
    Capture current_;
    std::vector<Capture> done_;
    std::optional<double> last_;
};
