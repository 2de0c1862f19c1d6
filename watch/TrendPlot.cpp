#include "watch/TrendPlot.h"

#include <qwt_date_scale_draw.h>
#include <qwt_date_scale_engine.h>
#include <qwt_picker_machine.h>
#include <qwt_plot_canvas.h>
#include <qwt_scale_map.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_marker.h>
#include <qwt_plot_picker.h>
#include <qwt_scale_widget.h>
#include <qwt_text.h>

#include <QDateTime>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace {

// Sixteen colours that stay apart from each other on white.
const QRgb PALETTE[TrendBuffer::MAX_TRACES] = {
    0x1f77b4, 0xd62728, 0x2ca02c, 0xff7f0e, 0x9467bd, 0x8c564b, 0xe377c2, 0x7f7f7f,
    0xbcbd22, 0x17becf, 0x393b79, 0xad494a, 0x637939, 0xe6550d, 0x7b4173, 0x3182bd,
};
constexpr double LANE_FILL = 0.8;  // the share of a lane a trace uses, so lanes stay apart

// The cursor: a vertical line under the mouse, drawn on an overlay so that the lines need no
// redraw. Its time is shown by the window, beside the plot: a label at the mouse would cover
// the very traces being read.
class CursorPicker final : public QwtPlotPicker {
public:
    using QwtPlotPicker::QwtPlotPicker;

protected:
    QwtText trackerTextF(const QPointF &) const override { return {}; }
};

// The lines of one trace, in plot coordinates, each drawn as a polyline of its own so that a gap
// stays a gap.
class LaneLines final : public QwtPlotItem {
public:
    LaneLines()
    {
        setItemAttribute(QwtPlotItem::AutoScale, false);
        setRenderHint(QwtPlotItem::RenderAntialiased, false);
        setZ(20);
    }
    int rtti() const override { return QwtPlotItem::Rtti_PlotUserItem; }

    void set(QVector<TrendBuffer::Line> lines, const QPen &pen)
    {
        lines_ = std::move(lines);
        pen_ = pen;
    }

    void draw(QPainter *painter, const QwtScaleMap &x, const QwtScaleMap &y, const QRectF &) const override
    {
        painter->setPen(pen_);
        QPolygonF mapped;
        for (const TrendBuffer::Line &line : lines_) {
            mapped.resize(line.size());
            for (int i = 0; i < line.size(); ++i)
                mapped[i] = QPointF(x.transform(line[i].x()), y.transform(line[i].y()));
            if (mapped.size() == 1)
                painter->drawPoint(mapped[0]);
            else
                painter->drawPolyline(mapped);
        }
    }

private:
    QVector<TrendBuffer::Line> lines_;
    QPen pen_;
};

}  // namespace

TrendPlot::TrendPlot(const TrendBuffer &buffer, QWidget *parent) : QwtPlot(parent), buffer_(buffer)
{
    setAutoReplot(false);
    auto *canvas = new QwtPlotCanvas;
    canvas->setFrameStyle(QFrame::NoFrame);
    // Every pass redraws the curves anyway; the cursor lives on an overlay.
    canvas->setPaintAttribute(QwtPlotCanvas::BackingStore, false);
    setCanvas(canvas);
    setCanvasBackground(Qt::white);
    enableAxis(QwtPlot::yLeft, false);
    // Times of day; the date is in the tracker's text and rarely changes within the hour held.
    auto *times = new QwtDateScaleDraw(Qt::LocalTime);
    times->setDateFormat(QwtDate::Millisecond, QStringLiteral("hh:mm:ss.zzz"));
    times->setDateFormat(QwtDate::Second, QStringLiteral("hh:mm:ss"));
    times->setDateFormat(QwtDate::Minute, QStringLiteral("hh:mm"));
    times->setDateFormat(QwtDate::Hour, QStringLiteral("hh:mm"));
    setAxisScaleDraw(QwtPlot::xBottom, times);
    setAxisScaleEngine(QwtPlot::xBottom, new QwtDateScaleEngine(Qt::LocalTime));
    grid_ = new QwtPlotGrid;
    grid_->enableY(false);
    grid_->setMajorPen(QColor(0xdd, 0xdd, 0xdd), 0, Qt::DotLine);
    grid_->attach(this);

    picker_ = new CursorPicker(QwtPlot::xBottom, QwtPlot::yLeft, QwtPicker::VLineRubberBand, QwtPicker::AlwaysOn, canvas);
    picker_->setStateMachine(new QwtPickerTrackerMachine);
    picker_->setRubberBandPen(QPen(Qt::black, 0, Qt::DashLine));
    connect(picker_, qOverload<const QPointF &>(&QwtPlotPicker::moved), this, [this](const QPointF &at) {
        // Without a sample the time axis means nothing.
        if (buffer_.sample_count() > 0)
            emit cursor_moved(qint64(at.x()));
    });
    connect(picker_, &QwtPicker::activated, this, [this](bool on) {
        if (!on)
            emit cursor_moved(std::nullopt);
    });
}

TrendPlot::~TrendPlot() = default;

QColor TrendPlot::colour(int trace)
{
    return QColor(PALETTE[trace % TrendBuffer::MAX_TRACES]);
}

double TrendPlot::lane_y(int lanes, int trace, double value, double low, double high)
{
    const double foot = lanes - 1 - trace + (1 - LANE_FILL) / 2;
    if (!(high > low))
        return foot + LANE_FILL / 2;
    return foot + LANE_FILL * (value - low) / (high - low);
}

std::pair<double, double> TrendPlot::lane_scale(const TrendBuffer &buffer, int trace, qint64 begin, qint64 end)
{
    // A bit keeps its 0 and 1 apart: scaled to what it held in view, a bit that stays 1 would
    // sit mid-lane like a bit that stays 0.
    if (buffer.trace(trace).entry.is_bit())
        return {0, 1};
    const std::optional<std::pair<double, double>> range = buffer.range_in(trace, begin, end);
    return range ? *range : std::make_pair(0.0, 0.0);
}

// One line item and one name label per trace, in the buffer's order.
void TrendPlot::sync_items()
{
    while (lines_.size() > buffer_.trace_count()) {
        delete lines_.takeLast();
        delete names_.takeLast();
    }
    while (lines_.size() < buffer_.trace_count()) {
        auto *lines = new LaneLines;
        lines->attach(this);
        lines_.append(lines);
        auto *name = new QwtPlotMarker;
        name->setLabelAlignment(Qt::AlignRight | Qt::AlignBottom);  // inside its lane, at the top
        name->attach(this);
        names_.append(name);
    }
}

QVector<TrendBuffer::Line> TrendPlot::lane_lines(int trace, qint64 begin, qint64 end, int columns) const
{
    QVector<TrendBuffer::Line> lines = buffer_.lines(trace, begin, end, reduce_ ? columns : 0);
    const auto [low, high] = lane_scale(buffer_, trace, begin, end);
    const int lanes = buffer_.trace_count();
    for (TrendBuffer::Line &line : lines)
        for (QPointF &p : line)
            p.setY(lane_y(lanes, trace, p.y(), low, high));
    return lines;
}

void TrendPlot::resizeEvent(QResizeEvent *event)
{
    // About one time label per 120 pixels, and the points reduced for the new width.
    constexpr int LABEL_ROOM = 120;
    setAxisMaxMajor(QwtPlot::xBottom, std::max(2, event->size().width() / LABEL_ROOM));
    QwtPlot::resizeEvent(event);
    refresh();
}

void TrendPlot::refresh()
{
    sync_items();
    // No axis and no grid before the first sample: they would show the start of the epoch.
    const bool samples = buffer_.sample_count() > 0;
    enableAxis(QwtPlot::xBottom, samples);
    grid_->setVisible(samples);
    const auto [begin, end] = buffer_.visible_range();
    setAxisScale(QwtPlot::xBottom, double(begin), double(end));
    const int lanes = std::max(1, buffer_.trace_count());
    setAxisScale(QwtPlot::yLeft, 0, lanes);
    const int columns = std::max(1, canvas()->width());
    for (int i = 0; i < buffer_.trace_count(); ++i) {
        const TrendBuffer::Trace &trace = buffer_.trace(i);
        static_cast<LaneLines *>(lines_[i])->set(lane_lines(i, begin, end, columns), QPen(colour(i), 0));
        QwtText label(trace.entry.name, QwtText::PlainText);  // the controller's IO name
        label.setColor(colour(i));
        label.setBackgroundBrush(QColor(255, 255, 255, 200));  // readable over the lines
        names_[i]->setLabel(label);
        names_[i]->setValue(double(begin), lanes - i);
    }
    replot();
}
