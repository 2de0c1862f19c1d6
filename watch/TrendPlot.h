// The plot of a trend: every trace in a lane of its own, scaled to its smallest and largest
// value in view (autoscale per trace; a bit always 0 to 1), over local time. Bits and integers
// are drawn as steps that hold a value from its sample on; a pass without a value is a gap.
// The plot draws what the pixels can show: per pixel column the first, smallest, largest and
// last sample, so an hour of 16 traces redraws in a few milliseconds.
#pragma once

#include "watch/TrendBuffer.h"

#include <qwt_plot.h>

#include <QColor>
#include <QVector>

#include <optional>
#include <utility>

class QwtPlotGrid;
class QwtPlotItem;
class QwtPlotMarker;
class QwtPlotPicker;

class TrendPlot final : public QwtPlot {
    Q_OBJECT
    Q_DISABLE_COPY(TrendPlot)

public:
    explicit TrendPlot(const TrendBuffer &buffer, QWidget *parent = nullptr);
    ~TrendPlot() override;

    static QColor colour(int trace);
    // Takes the buffer's traces and view and draws them.
    void refresh();
    // Off: every held point is handed to the plot (for comparison in the benchmark).
    void set_reduce(bool on) { reduce_ = on; }
    // The lane position (0 at the bottom lane's foot) of a trace's value, given the lane's range.
    static double lane_y(int lanes, int trace, double value, double low, double high);
    // The values that span a trace's lane in [begin, end].
    static std::pair<double, double> lane_scale(const TrendBuffer &buffer, int trace, qint64 begin, qint64 end);

    // Qwt asks for room for every tick label it might draw; the plot thins its ticks instead, so
    // the window can be made small.
    QSize minimumSizeHint() const override { return {320, 160}; }

signals:
    // The mouse points at this time; nothing when it left the plot.
    void cursor_moved(std::optional<qint64> time_ms);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void sync_items();
    QVector<TrendBuffer::Line> lane_lines(int trace, qint64 begin, qint64 end, int columns) const;

    const TrendBuffer &buffer_;
    QwtPlotGrid *grid_;
    QVector<QwtPlotItem *> lines_;
    QVector<QwtPlotMarker *> names_;
    QwtPlotPicker *picker_;
    bool reduce_ = true;
};
