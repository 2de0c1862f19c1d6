/*
 * Holds the times of cursors A and B and turns them into readings. read() finds the sample
 * standing at a time and reports a gap, no value, or the trace's number and text. row() does this
 * at both cursors and adds delta_text() only where both gave a number. duration_text() formats
 * spans for the user. The static helpers take the buffer on each call, so they reflect its current
 * samples.
 */
#include "watch/TrendCursors.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

// The shortest text that reads back to the same number, as a float row shows its value.
template <typename Number>
QString shortest(Number value)
{
    char text[64];
    // to_chars with no format gives the shortest text that reads back to the same value; 64 chars
    // holds any double.
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return QString::fromLatin1(text, int(end - text));
}

QString signed_text(bool negative, const QString &magnitude)
{
    return (negative ? QLatin1Char('-') : QLatin1Char('+')) + magnitude;
}

}  // namespace

// nullopt unsets the cursor.
void TrendCursors::set(Which which, std::optional<qint64> time_ms)
{
    (which == Which::A ? a_ : b_) = time_ms;
}

void TrendCursors::clear()
{
    a_.reset();
    b_.reset();
}

std::optional<qint64> TrendCursors::delta_ms() const
{
    if (!a_ || !b_)
        return std::nullopt;
    // Negative when B stands before A.
    return *b_ - *a_;
}

std::optional<TrendCursors::Which> TrendCursors::nearest(qint64 time_ms, qint64 reach) const
{
    // An unset cursor gets a distance just beyond reach, so it is never chosen. For example, A at
    // 1000, B unset, time 1004, reach 6: to_a 4, to_b 7, so A is chosen; ties go to A.
    const qint64 to_a = a_ ? std::abs(*a_ - time_ms) : reach + 1;
    const qint64 to_b = b_ ? std::abs(*b_ - time_ms) : reach + 1;
    if (std::min(to_a, to_b) > reach)
        return std::nullopt;
    return to_a <= to_b ? Which::A : Which::B;
}

TrendCursors::Reading TrendCursors::read(const TrendBuffer &buffer, int trace, qint64 time_ms)
{
    Reading reading;
    const int sample = buffer.sample_at(time_ms);
    // The gap is checked first, so a gap sample reads "gap" rather than "no value".
    if (sample >= 0 && buffer.gap_at(sample) != TrendBuffer::Gap::None) {
        reading.state = Reading::State::Gap;
        reading.text = tr("gap");
        return reading;
    }
    if (sample < 0 || !buffer.has_value(trace, sample)) {
        reading.text = tr("no value");
        return reading;
    }
    reading.state = Reading::State::Value;
    reading.value = buffer.value(trace, sample);
    reading.text = buffer.text(trace, sample);
    return reading;
}

TrendCursors::Row TrendCursors::row(const TrendBuffer &buffer, int trace) const
{
    Row row;
    if (a_)
        row.a = read(buffer, trace, *a_);
    if (b_)
        row.b = read(buffer, trace, *b_);
    if (a_ && b_ && row.a.value && row.b.value)
        row.delta = delta_text(buffer.trace(trace), *row.a.value, *row.b.value);
    return row;
}

QString TrendCursors::delta_text(const TrendBuffer::Trace &trace, double a, double b)
{
    const double delta = b - a;
    // Float rows, non-finite differences and magnitudes beyond the qint64 range take this path, so
    // llround never gets a value it cannot hold.
    if (trace.row.format == DisplayFormat::Float || !std::isfinite(delta) || std::fabs(delta) >= 9.2e18) {
        if (std::isnan(delta))
            return QStringLiteral("nan");
        // A 4-byte entry is printed with float precision, so a difference of 0.1f reads "0.1", not
        // its longer double expansion.
        const bool single = trace.entry.byte_length == 4;
        const QString magnitude = single ? shortest(float(std::fabs(delta))) : shortest(std::fabs(delta));
        // Zero carries no sign.
        return delta == 0 ? magnitude : signed_text(delta < 0, magnitude);
    }
    // Integers and bits: the values are whole, and so is their difference.
    const qint64 whole = std::llround(delta);
    if (whole == 0)
        return QStringLiteral("0");
    // The magnitude is negated in unsigned arithmetic and the sign is written apart, e.g. -31 in a
    // hex row gives "-0x1F".
    const quint64 magnitude = whole < 0 ? quint64(0) - quint64(whole) : quint64(whole);
    // Bits always show decimal, so 1 then 0 gives "-1".
    switch (trace.entry.is_bit() ? DisplayFormat::Decimal : trace.row.format) {
    case DisplayFormat::Hexadecimal:
        return signed_text(whole < 0, QStringLiteral("0x") + QString::number(magnitude, 16).toUpper());
    case DisplayFormat::Binary:
        return signed_text(whole < 0, QStringLiteral("0b") + QString::number(magnitude, 2));
    default:
        return signed_text(whole < 0, QString::number(magnitude));
    }
}

QString TrendCursors::duration_text(qint64 ms)
{
    const QString sign = ms < 0 ? QStringLiteral("-") : QString();
    const qint64 whole = std::abs(ms);
    // For example, 750 gives "750 ms", 1250 gives "1.250 s" with the locale's decimal separator,
    // and 125000 gives "2 min 5.000 s".
    if (whole < 1000)
        return tr("%1%2 ms").arg(sign).arg(whole);
    if (whole < 60'000)
        return tr("%1%2 s").arg(sign, QLocale().toString(double(whole) / 1000, 'f', 3));
    return tr("%1%2 min %3 s").arg(sign).arg(whole / 60'000).arg(QLocale().toString(double(whole % 60'000) / 1000, 'f', 3));
}
