// The Y scale of a trend's lanes, without widgets: every trace has a lane of its own, spanned by
// its smallest and largest value in view (a bit always by 0 and 1) unless the user fixed its
// span, and a scale beside it in the trace's colour that names the lane's bounds in the trace's
// format, with a middle value where the lane is tall enough and both bounds on one line where
// it is too short for two.
#pragma once

#include "watch/TrendBuffer.h"

#include <QString>
#include <QVector>

#include <optional>
#include <utility>

namespace TrendLaneScale {

// The share of a lane a trace uses, so that lanes stay apart.
constexpr double LANE_FILL = 0.8;

// The lane position (0 at the bottom lane's foot, `lanes` at the top) of a trace's value, given
// the lane's span. A value beyond a fixed span stays at its lane's edge rather than crossing
// into its neighbour's.
double lane_y(int lanes, int trace, double value, double low, double high);
// The span of a trace's lane in [begin, end].
std::pair<double, double> range(const TrendBuffer &buffer, int trace, qint64 begin, qint64 end);
// A value of the scale as the trace shows numbers: "0"/"1" for a bit, "0x1F" for a hexadecimal
// row, six digits for a float.
QString value_text(const TrendBuffer::Trace &trace, double value);

// A bound typed by the user for a trace's lane: a number in the user's locale or in C form, or
// an integer with "0x" or "0b" (a "-" before it allowed); nothing when it is none of these.
std::optional<double> parse_value(const QString &text);

struct Tick {
    // Where its text goes beside the tick: below it (the lane's top), above it (the foot), or
    // centred on it (the middle, or "low … high" on one line).
    enum class Place { Below, Above, Centred };
    int trace = 0;
    double y = 0;  // lane position
    QString text;
    Place place = Place::Centred;
};
// The ticks of every lane in [begin, end] for lanes `lane_px` pixels tall and texts
// `text_px` pixels high.
QVector<Tick> ticks(const TrendBuffer &buffer, qint64 begin, qint64 end, double lane_px, int text_px);

}  // namespace TrendLaneScale
