// The plot of a trend: every trace in a lane of its own, scaled to its smallest and largest
// value in view (autoscale per trace; a bit always 0 to 1), over local time. Bits and integers
// are drawn as steps that hold a value from its sample on; a pass without a value is a gap.
// The plot draws what the pixels can show: per pixel column the first, smallest, largest and
// last sample, so an hour of 16 traces redraws in a few milliseconds.
//
// Beside each lane its scale, in the trace's colour. Two cursors measure: a left click places A,
// a right click or Shift and a left click places B, dragging moves the nearer one, Esc clears
// both; what the traces read at them is the window's to show beside the plot.
#pragma once

#include "watch/TrendBuffer.h"
#include "watch/TrendCursors.h"

#include <qwt_plot.h>

#include <QColor>
#include <QVector>

#include <optional>
#include <utility>

class QwtPlotGrid;
class QwtPlotItem;
class QwtPlotMarker;
class QwtPlotPicker;
class LaneScaleDraw;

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
    // The values that span a trace's lane in [begin, end]: the span the user fixed, else the
    // values in view.
    static std::pair<double, double> lane_scale(const TrendBuffer &buffer, int trace, qint64 begin, qint64 end);

    // ---- measuring cursors
    const TrendCursors &cursors() const { return cursors_; }
    void set_cursor(TrendCursors::Which which, std::optional<qint64> time_ms);
    void clear_cursors();

    // Qwt asks for room for every tick label it might draw; the plot thins its ticks instead, so
    // the window can be made small.
    QSize minimumSizeHint() const override { return {320, 160}; }

signals:
    // The mouse points at this time; nothing when it left the plot.
    void cursor_moved(std::optional<qint64> time_ms);
    // Cursor A or B was placed, moved or cleared.
    void cursors_changed();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void sync_items();
    QVector<TrendBuffer::Line> lane_lines(int trace, qint64 begin, qint64 end, int columns) const;
    // True when the scale's texts changed.
    bool update_lane_scale(qint64 begin, qint64 end);
    void show_cursors();
    // The time at a canvas pixel column, within the view.
    qint64 time_at_pixel(int x) const;
    bool cursor_mouse(QEvent *event);

    const TrendBuffer &buffer_;
    QwtPlotGrid *grid_;
    QVector<QwtPlotItem *> lines_;
    QVector<QwtPlotMarker *> names_;
    QwtPlotPicker *picker_;
    bool reduce_ = true;
    LaneScaleDraw *lane_scale_;
    TrendCursors cursors_;
    QwtPlotMarker *cursor_marks_[2];
    std::optional<TrendCursors::Which> dragging_;
};
