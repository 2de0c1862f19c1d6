// The trend window's traces of values from outside the watch mode: a controller's values
// received through an MQTT broker, sampled at their arrival.
#include "watch/TrendWindow.h"

#include "widgets/PlainText.h"

#include "ui_win_trend.h"

// An outside trace shows its source text, wrapped; a watch trace shows its device position.
QString TrendWindow::trace_tool_tip(int trace) const
{
    const TrendBuffer::Trace &t = buffer_.trace(trace);
    if (t.position == OUTSIDE_POSITION)
        return PlainText::wrapping_tool_tip(outside_sources_.value(t.entry.name));
    return tr("Device %1").arg(t.position);
}

bool TrendWindow::add_outside_trace(const QString &key, const QString &source)
{
    // A key already traced counts as added and changes nothing.
    if (has_outside_trace(key))
        return true;
    const IoEntry entry = OutsideColumns::entry(key);
    // The source goes in before add_trace and comes out again when add_trace refuses, so the map
    // holds sources of traced keys only.
    outside_sources_.insert(key, source);
    if (!add_trace(OUTSIDE_POSITION, entry, OutsideColumns::row(entry))) {
        outside_sources_.remove(key);
        return false;
    }
    buffer_.set_sample_limit(OutsideColumns::MAX_SAMPLES);
    return true;
}

void TrendWindow::take_outside_samples(const QVector<OutsideColumns::Sample> &samples, qint64 now_ms)
{
    if (ended_ || buffer_.isEmpty())
        return;
    // Samples for untraced keys are dropped before they become columns at now_ms.
    QVector<OutsideColumns::Sample> traced;
    for (const OutsideColumns::Sample &sample : samples)
        if (has_outside_trace(sample.key))
            traced.append(sample);
    const std::vector<TrendBuffer::Trace> plan = buffer_.plan();
    const std::vector<TrendBuffer::Column> columns = outside_.columns(plan, traced, now_ms);
    const int added = buffer_.add_columns(columns, plan);
    if (added > 0)
        took_columns(added);
}

// outside_ forgets its held values before the gap ends the lines.
void TrendWindow::take_outside_gap(qint64 time_ms)
{
    outside_.forget();
    take_gap(time_ms, TrendBuffer::Gap::SourceLost);
}
