#include "app/LogRepeats.h"

namespace logging {

LogRepeats::Line LogRepeats::count_of(const Key &key, int repeats)
{
    const auto &[level, category, message] = key;
    return {level, category, QStringLiteral("%1 (repeated %2 times)").arg(message).arg(repeats)};
}

std::vector<LogRepeats::Line> LogRepeats::take(int level, const QByteArray &category, const QString &message,
                                              Clock::time_point now)
{
    std::vector<Line> lines;
    // Ended repeats of other records are looked for now and then, not at every record: a busy
    // debug log would otherwise walk all records of the last seconds for each line it writes.
    if (now - last_sweep_ >= SWEEP_INTERVAL) {
        last_sweep_ = now;
        for (auto it = seen_.begin(); it != seen_.end();) {
            if (now - it->second.last <= quiet_) {
                ++it;
                continue;
            }
            if (it->second.repeats > 0)
                lines.push_back(count_of(it->first, it->second.repeats));
            it = seen_.erase(it);
        }
    }
    Key key{level, category, message};
    auto found = seen_.find(key);
    if (found != seen_.end() && now - found->second.last <= quiet_) {
        ++found->second.repeats;
        found->second.last = now;
        return lines;
    }
    if (found != seen_.end()) {
        // Back after a quiet spell that no sweep has closed yet.
        if (found->second.repeats > 0)
            lines.push_back(count_of(found->first, found->second.repeats));
        found->second = Seen{now, 0};
    } else {
        seen_.emplace(std::move(key), Seen{now, 0});
    }
    lines.push_back({level, category, message});
    return lines;
}

std::vector<LogRepeats::Line> LogRepeats::flush()
{
    std::vector<Line> lines;
    for (const auto &[key, seen] : seen_)
        if (seen.repeats > 0)
            lines.push_back(count_of(key, seen.repeats));
    seen_.clear();
    return lines;
}

}  // namespace logging
