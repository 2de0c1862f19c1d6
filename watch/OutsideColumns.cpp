/*
 * Turns values that arrive from outside the watch passes into TrendBuffer columns. columns sorts
 * the samples by time, updates each trace's standing value at each distinct time and has column
 * write every standing value of the plan's traces into a column at that time; when nothing arrives
 * it may add one carrying column at now_ms. standing_ and last_ms_ persist between calls, and
 * forget clears the standing values.
 */
#include "watch/OutsideColumns.h"

#include <algorithm>
#include <bit>
#include <cstdint>

IoEntry OutsideColumns::entry(const QString &key)
{
    IoEntry entry;
    entry.name = key;
    // Eight bytes, the size of the double each value is kept as.
    entry.byte_length = 8;
    return entry;
}

RowSettings OutsideColumns::row(const IoEntry &entry)
{
    RowSettings row = RowSettings::from_entry(entry);
    row.struct_type = QStringLiteral("number");  // eight bytes would otherwise read as text
    row.format = DisplayFormat::Float;
    return row;
}

TrendBuffer::Column OutsideColumns::column(const std::vector<TrendBuffer::Trace> &plan, qint64 time_ms) const
{
    TrendBuffer::Column column;
    column.time_ms = time_ms;
    // Index i of the plan is the trace's slot in the column and its bit in present; traces beyond
    // MAX_TRACES get none.
    for (size_t i = 0; i < plan.size() && i < size_t(TrendBuffer::MAX_TRACES); ++i) {
        const auto standing = standing_.constFind(plan[i].entry.name);
        // A trace without a standing value is absent from the column, which breaks its line there.
        if (standing == standing_.cend())
            continue;
        column.values[i] = *standing;
        // The bytes of a little-endian double, as the buffer keeps an IO's raw value.
        column.raw[i] = std::bit_cast<std::uint64_t>(*standing);
        column.present |= std::uint16_t(1u << i);
    }
    return column;
}

std::vector<TrendBuffer::Column> OutsideColumns::columns(const std::vector<TrendBuffer::Trace> &plan, QVector<Sample> samples,
                                                         qint64 now_ms)
{
    std::vector<TrendBuffer::Column> result;
    // Stable, so samples of one key at the same time apply in their given order and the last one
    // stands.
    std::stable_sort(samples.begin(), samples.end(), [](const Sample &a, const Sample &b) { return a.time_ms < b.time_ms; });
    for (int i = 0; i < samples.size();) {
        const qint64 time_ms = samples[i].time_ms;
        // All samples of one time are applied before its column is built, so the column shows
        // every trace's value at that moment.
        for (; i < samples.size() && samples[i].time_ms == time_ms; ++i) {
            if (samples[i].number)
                standing_.insert(samples[i].key, *samples[i].number);
            else
                standing_.remove(samples[i].key);
        }
        result.push_back(column(plan, time_ms));
    }
    // Example: last column at 1000 ms; a call at 1150 without samples gives nothing, one at 1200
    // gives a column at 1200.
    if (result.empty() && !standing_.isEmpty() && now_ms - last_ms_ >= CARRY_MS)
        result.push_back(column(plan, now_ms));
    if (!result.empty())
        last_ms_ = std::max(last_ms_, result.back().time_ms);
    return result;
}
