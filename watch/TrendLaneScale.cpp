/*
 * Places each trace in a horizontal lane of its own and labels it. range() picks a lane's span:
 * the user's fixed span, 0..1 for a bit, or the values held in view. lane_y() places a value
 * within that span, value_text() formats values in the trace's format, and ticks() combines them
 * into the scale's texts, choosing one, two or three ticks by the lane's height in pixels.
 * parse_value() reads the bounds a user types.
 */
#include "watch/TrendLaneScale.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace TrendLaneScale {

double lane_y(int lanes, int trace, double value, double low, double high)
{
    // Lanes count from the bottom, so trace 0 is the top lane. With 3 lanes, trace 0 has foot 2 +
    // 0.1 = 2.1 and top 2.9.
    const double foot = lanes - 1 - trace + (1 - LANE_FILL) / 2;
    // An empty, inverted or NaN span puts every value at the lane's middle.
    if (!(high > low))
        return foot + LANE_FILL / 2;
    const double margin = (1 - LANE_FILL) / 2;
    // The share is limited to -0.125..1.125, so a value outside the span stops at the lane's own
    // edges. With foot 2.1, that is exactly 2.0 to 3.0.
    const double share = std::clamp((value - low) / (high - low), -margin / LANE_FILL, 1 + margin / LANE_FILL);
    return foot + LANE_FILL * share;
}

std::pair<double, double> range(const TrendBuffer &buffer, int trace, qint64 begin, qint64 end)
{
    const TrendBuffer::Trace &t = buffer.trace(trace);
    if (t.y_range)
        return *t.y_range;
    // A bit keeps its 0 and 1 apart: scaled to what it held in view, a bit that stays 1 would
    // sit mid-lane like a bit that stays 0.
    if (t.entry.is_bit())
        return {0, 1};
    const std::optional<std::pair<double, double>> held = buffer.range_in(trace, begin, end);
    // No value in view gives (0, 0), which lane_y() treats as an empty span.
    return held ? *held : std::make_pair(0.0, 0.0);
}

QString value_text(const TrendBuffer::Trace &trace, double value)
{
    if (trace.entry.is_bit())
        return value >= 0.5 ? QStringLiteral("1") : QStringLiteral("0");
    // Whole only when integral and below 9.2e18, so the cast to qint64 stays in range.
    const bool whole = std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9.2e18;
    // Six significant digits, e.g. 1234.5678 gives "1234.57".
    if (trace.row.format == DisplayFormat::Float || !whole)
        return QString::number(value, 'g', 6);
    const qint64 number = qint64(value);
    const quint64 magnitude = number < 0 ? quint64(0) - quint64(number) : quint64(number);
    const QString sign = number < 0 ? QStringLiteral("-") : QString();
    switch (trace.row.format) {
    case DisplayFormat::Hexadecimal:
        return sign + QStringLiteral("0x") + QString::number(magnitude, 16).toUpper();
    case DisplayFormat::Binary:
        return sign + QStringLiteral("0b") + QString::number(magnitude, 2);
    default:
        return QString::number(number);
    }
}

std::optional<double> parse_value(const QString &typed)
{
    QString text = typed.trimmed();
    const bool negative = text.startsWith(QLatin1Char('-'));
    const QString digits = negative ? text.mid(1) : text;
    // The prefix is looked for after the sign, so "-0x10" is -16 and "0B101" is 5.
    const int base = digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)   ? 16
                     : digits.startsWith(QLatin1String("0b"), Qt::CaseInsensitive) ? 2
                                                                                   : 0;
    bool ok = false;
    if (base != 0) {
        // Underscores may group digits, e.g. "0b1010_0101" gives 165.
        const qulonglong magnitude = digits.mid(2).remove(QLatin1Char('_')).toULongLong(&ok, base);
        if (!ok)
            return std::nullopt;
        return negative ? -double(magnitude) : double(magnitude);
    }
    // The C locale is tried only when the user's locale rejects the text.
    double value = QLocale().toDouble(text, &ok);
    if (!ok)
        value = QLocale::c().toDouble(text, &ok);
    // Infinity and NaN are refused, like text that is no number.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QVector<Tick> ticks(const TrendBuffer &buffer, qint64 begin, qint64 end, double lane_px, int text_px)
{
    QVector<Tick> out;
    const int lanes = buffer.trace_count();
    const double span_px = LANE_FILL * lane_px;
    for (int i = 0; i < lanes; ++i) {
        const TrendBuffer::Trace &trace = buffer.trace(i);
        // Without a fixed span, a bit, or any value in view, the lane gets no tick.
        if (!trace.y_range && !trace.entry.is_bit() && !buffer.range_in(i, begin, end))
            continue;  // nothing in view spans the lane yet
        const auto [low, high] = range(buffer, i, begin, end);
        const double foot = lane_y(lanes, i, low, low, high);
        const double top = lane_y(lanes, i, high, low, high);
        // One value in view: one centred tick at the lane's middle.
        if (!(high > low)) {
            out.append({i, foot, value_text(trace, low), Tick::Place::Centred});
        } else if (span_px < 2 * text_px + 2) {
            out.append({i, (foot + top) / 2, QStringLiteral("%1 … %2").arg(value_text(trace, low), value_text(trace, high)),
                        Tick::Place::Centred});
        } else {
            out.append({i, top, value_text(trace, high), Tick::Place::Below});
            // A bit has nothing between 0 and 1.
            if (span_px >= 4 * text_px && !trace.entry.is_bit())
                out.append({i, (foot + top) / 2, value_text(trace, (low + high) / 2), Tick::Place::Centred});
            out.append({i, foot, value_text(trace, low), Tick::Place::Above});
        }
    }
    return out;
}

}  // namespace TrendLaneScale
