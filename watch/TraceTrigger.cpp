/*
 * Runs the trigger as a state machine fed one column at a time. While armed it keeps a pre-trigger
 * window of recent columns. When the condition is met it moves them into the capture and starts
 * capturing. A finished capture is queued for take(). The watched trace's last value carries
 * across states, and rearm() resets it along with the capture.
 */
#include "watch/TraceTrigger.h"

#include <cmath>

TraceTrigger::TraceTrigger(const Setup &setup) : setup_(setup)
{
    // Negative times are taken as zero, so a length of zero ends the capture on the trigger's own
    // column.
    setup_.pre_ms = std::max<qint64>(0, setup_.pre_ms);
    setup_.length_ms = std::max<qint64>(0, setup_.length_ms);
}

bool TraceTrigger::met(Condition condition, double level, double before, double now)
{
    switch (condition) {
    case Condition::Rises:
        return before < level && now >= level;
    case Condition::Falls:
        return before > level && now <= level;
    case Condition::Crosses:
        return (before < level && now >= level) || (before > level && now <= level);
    case Condition::Equals:
        return before != level && now == level;
    }
    return false;
}

bool TraceTrigger::feed(const TrendBuffer::Column &column)
{
    const int t = setup_.trace;
    // An out-of-range index, an absent bit or a NaN all count as no value, which clears last_ so
    // the next column cannot meet the condition.
    const bool has = t >= 0 && t < TrendBuffer::MAX_TRACES && (column.present & (1u << t)) && !std::isnan(column.values[size_t(t)]);
    const std::optional<double> now = has ? std::optional<double>(column.values[size_t(t)]) : std::nullopt;
    const std::optional<double> before = last_;
    last_ = now;

    switch (state_) {
    case State::Done:
        return false;
    case State::Armed:
        if (before && now && met(setup_.condition, setup_.level, *before, *now)) {
            current_.trigger_ms = column.time_ms;
            // Example: pre_ms 1000 and a trigger at 5000 keep the pre-trigger columns from 4000
            // on.
            while (!pre_.empty() && pre_.front().time_ms < column.time_ms - setup_.pre_ms)
                pre_.pop_front();
            current_.columns.assign(pre_.begin(), pre_.end());
            pre_.clear();
            state_ = State::Capturing;
            break;  // the trigger's column is the capture's first after the pre-trigger part
        }
        pre_.push_back(column);
        while (!pre_.empty() && (pre_.front().time_ms < column.time_ms - setup_.pre_ms || pre_.size() > MAX_COLUMNS / 2))
            pre_.pop_front();
        return false;
    case State::Capturing:
        break;
    }

    current_.columns.push_back(column);
    if (column.time_ms - current_.trigger_ms < setup_.length_ms && current_.columns.size() < MAX_COLUMNS)
        return false;
    done_.push_back(std::move(current_));
    current_ = Capture{};
    state_ = setup_.repeat ? State::Armed : State::Done;
    return true;
}

std::vector<TraceTrigger::Capture> TraceTrigger::take()
{
    std::vector<Capture> taken;
    taken.swap(done_);
    return taken;
}

void TraceTrigger::rearm()
{
    state_ = State::Armed;
    current_ = Capture{};
    pre_.clear();
    last_.reset();
}
