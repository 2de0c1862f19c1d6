// Holds back log records that repeat one written shortly before, so that a failure repeated
// many times a second (an SSH outage, a service that keeps refusing) fills the log with one
// line and, once it ends, one count: "... (repeated 57 times)".
#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <map>
#include <tuple>
#include <vector>

namespace logging {

class LogRepeats final {
public:
    using Clock = std::chrono::steady_clock;

    // A record, or the count of a record's repeats, to be written.
    struct Line {
        int level;
        QByteArray category;
        QString message;
        bool operator==(const Line &o) const { return std::tie(level, category, message) == std::tie(o.level, o.category, o.message); }
    };

    // A record counts as repeated while it comes again within `quiet` of its last coming.
    explicit LogRepeats(std::chrono::milliseconds quiet = std::chrono::seconds(10)) : quiet_(quiet) {}

    // What to write for a record arriving at `now`: the counts of repeats that have ended, then
    // the record itself unless it is a repeat.
    std::vector<Line> take(int level, const QByteArray &category, const QString &message, Clock::time_point now);
    // The counts of all repeats still held back (at the end of logging).
    std::vector<Line> flush();

private:
    struct Seen {
        Clock::time_point last;
        int repeats = 0;
    };
    using Key = std::tuple<int, QByteArray, QString>;

    static Line count_of(const Key &key, int repeats);

    static constexpr std::chrono::seconds SWEEP_INTERVAL{1};

    std::chrono::milliseconds quiet_;
    std::map<Key, Seen> seen_;
    Clock::time_point last_sweep_{};
};

}  // namespace logging
