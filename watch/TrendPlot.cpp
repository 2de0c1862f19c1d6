#include "watch/TrendPlot.h"

#include <qwt_date_scale_draw.h>
#include <qwt_date_scale_engine.h>
#include <qwt_picker_machine.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_marker.h>
#include <qwt_plot_picker.h>
#include <qwt_scale_widget.h>
#include <qwt_text.h>

#include <QDateTime>
#include <QLocale>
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

// The cursor: a vertical line under the mouse, drawn on an overlay so that the curves need no
// redraw; the tracker shows the time.
class CursorPicker final : public QwtPlotPicker {
public:
    using QwtPlotPicker::QwtPlotPicker;

protected:
    QwtText trackerTextF(const QPointF &pos) const override
    {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(pos.x()));
        return QwtText(QLocale().toString(at.date(), QLocale::ShortFormat) + QLatin1Char(' ')
                       + at.toString(QStringLiteral("HH:mm:ss.zzz")));
    }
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
    auto *grid = new QwtPlotGrid;
    grid->enableY(false);
    grid->setMajorPen(QColor(0xdd, 0xdd, 0xdd), 0, Qt::DotLine);
    grid->attach(this);

    picker_ = new CursorPicker(QwtPlot::xBottom, QwtPlot::yLeft, QwtPicker::VLineRubberBand, QwtPicker::AlwaysOn, canvas);
    picker_->setStateMachine(new QwtPickerTrackerMachine);
    picker_->setRubberBandPen(QPen(Qt::black, 0, Qt::DashLine));
    connect(picker_, qOverload<const QPointF &>(&QwtPlotPicker::moved), this,
            [this](const QPointF &at) { emit cursor_moved(qint64(at.x())); });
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

// One curve and one name label per trace, in the buffer's order.
void TrendPlot::sync_items()
{
    while (curves_.size() > buffer_.trace_count()) {
        delete curves_.takeLast();
        delete names_.takeLast();
    }
    while (curves_.size() < buffer_.trace_count()) {
        auto *curve = new QwtPlotCurve;
        // The points are cut to the view already: clipping them again would only cost.
        curve->setPaintAttribute(QwtPlotCurve::ClipPolygons, false);
        curve->setRenderHint(QwtPlotItem::RenderAntialiased, false);
        curve->attach(this);
        curves_.append(curve);
        auto *name = new QwtPlotMarker;
        name->setLabelAlignment(Qt::AlignRight | Qt::AlignBottom);  // inside its lane, at the top
        name->attach(this);
        names_.append(name);
    }
}

QVector<QPointF> TrendPlot::lane_points(int trace, qint64 begin, qint64 end, int columns) const
{
    QVector<QPointF> points = reduce_ ? buffer_.reduced(trace, begin, end, columns) : buffer_.points(trace, begin, end);
    const std::optional<std::pair<double, double>> range = buffer_.range_in(trace, begin, end);
    const int lanes = buffer_.trace_count();
    for (QPointF &p : points)
        p.setY(lane_y(lanes, trace, p.y(), range ? range->first : 0, range ? range->second : 0));
    // The last value stands until the end of the samples in view.
    if (!points.isEmpty() && buffer_.sample_count() > 0) {
        const double last_time = double(std::min(end, buffer_.time_at(buffer_.sample_count() - 1)));
        if (points.last().x() < last_time)
            points.append(QPointF(last_time, points.last().y()));
    }
    return points;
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
    const auto [begin, end] = buffer_.visible_range();
    setAxisScale(QwtPlot::xBottom, double(begin), double(end));
    const int lanes = std::max(1, buffer_.trace_count());
    setAxisScale(QwtPlot::yLeft, 0, lanes);
    const int columns = std::max(1, canvas()->width());
    for (int i = 0; i < buffer_.trace_count(); ++i) {
        const TrendBuffer::Trace &trace = buffer_.trace(i);
        QwtPlotCurve *curve = curves_[i];
        curve->setPen(colour(i), 0);
        curve->setStyle(trace.steps() ? QwtPlotCurve::Steps : QwtPlotCurve::Lines);
        curve->setSamples(lane_points(i, begin, end, columns));
        QwtText label(trace.entry.name, QwtText::PlainText);  // the controller's IO name
        label.setColor(colour(i));
        label.setBackgroundBrush(QColor(255, 255, 255, 200));  // readable over the curve
        names_[i]->setLabel(label);
        names_[i]->setValue(double(begin), lanes - i);
    }
    replot();
}
