// Values that come from outside the watch passes (a controller's values through an MQTT broker)
// as the trend's time columns. Such a value stands from its arrival until the next one arrives,
// as a published value does; each column carries every trace's standing value, so that one
// trace's arrival does not break the other lines, which share the time column.
#pragma once

#include "watch/TrendBuffer.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <optional>
#include <vector>

class OutsideColumns final {
public:
    // While nothing arrives, a column at most this often carries the standing values on, as
    // often as the watch passes come.
    static constexpr qint64 CARRY_MS = 200;
    // An hour of 40 columns a second (16 traces, each publishing twice a second, and the
    // carrying columns) in at most 46 MB.
    static constexpr int MAX_SAMPLES = 144000;

    struct Sample {
        QString key;  // the trace's name
        qint64 time_ms = 0;
        std::optional<double> number;  // nothing: the value is no number, and the line breaks
    };

    // The IO description under which an outside trace is held: a number of 8 bytes shown as
    // a float, which holds any value a payload names.
    static IoEntry entry(const QString &key);
    static RowSettings row(const IoEntry &entry);

    // The columns for the samples (in any order) of the traces in `plan`: one per distinct
    // arrival time, oldest first. When nothing arrived for CARRY_MS but some value stands, one
    // column at `now_ms`, so that the lines reach the present.
    std::vector<TrendBuffer::Column> columns(const std::vector<TrendBuffer::Trace> &plan, QVector<Sample> samples,
                                             qint64 now_ms);
    // The source was lost: no value stands until it arrives again.
    void forget() { standing_.clear(); }

private:
    TrendBuffer::Column column(const std::vector<TrendBuffer::Trace> &plan, qint64 time_ms) const;

    QHash<QString, double> standing_;
    qint64 last_ms_ = 0;  // of the last column given
};
