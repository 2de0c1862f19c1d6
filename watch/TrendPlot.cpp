#include "watch/TrendPlot.h"

#include "watch/TrendLaneScale.h"

#include <qwt_date_scale_draw.h>
#include <qwt_date_scale_engine.h>
#include <qwt_picker_machine.h>
#include <qwt_plot_canvas.h>
#include <qwt_scale_map.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_marker.h>
#include <qwt_plot_picker.h>
#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>
#include <qwt_text.h>

#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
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
// How near (pixels) a press must be to a cursor to take it rather than place one.
constexpr int CURSOR_REACH = 6;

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

// The scale beside the lanes: ticks where TrendLaneScale puts them, each text and tick in its
// trace's colour, the lane's top value below its tick and its foot value above it, so that
// neighbouring lanes keep their texts apart.
class LaneScaleDraw final : public QwtScaleDraw {
public:
    LaneScaleDraw()
    {
        enableComponent(QwtAbstractScaleDraw::Backbone, false);
        setTickLength(QwtScaleDiv::MinorTick, 0);
        setTickLength(QwtScaleDiv::MediumTick, 0);
    }

    // The ticks and the tick list for the axis; `changed` when a text changed, which may need
    // another width beside the lanes.
    QList<double> set_ticks(const QVector<TrendLaneScale::Tick> &ticks, bool &changed)
    {
        QStringList texts;
        ticks_.clear();
        QList<double> at;
        for (const TrendLaneScale::Tick &tick : ticks) {
            ticks_.insert(tick.y, tick);
            at.append(tick.y);
            texts.append(tick.text);
        }
        changed = texts != texts_;
        texts_ = texts;
        invalidateCache();
        return at;
    }

    QwtText label(double value) const override
    {
        const auto tick = ticks_.constFind(value);
        if (tick == ticks_.constEnd())
            return {};
        QwtText text(tick->text, QwtText::PlainText);  // numbers, but kept plain all the same
        text.setColor(TrendPlot::colour(tick->trace));
        return text;
    }

protected:
    void drawTick(QPainter *painter, double value, double length) const override
    {
        const auto tick = ticks_.constFind(value);
        painter->save();
        if (tick != ticks_.constEnd())
            painter->setPen(QPen(TrendPlot::colour(tick->trace), 0));
        QwtScaleDraw::drawTick(painter, value, length);
        painter->restore();
    }

    void drawLabel(QPainter *painter, double value) const override
    {
        const auto tick = ticks_.constFind(value);
        const QwtText text = tickLabel(painter->font(), value);
        if (tick == ticks_.constEnd() || text.isEmpty())
            return;
        const QPointF at = labelPosition(value);
        const QSizeF size = text.textSize(painter->font());
        double top = at.y() - size.height() / 2;
        if (tick->place == TrendLaneScale::Tick::Place::Below)
            top = at.y() - 2;
        else if (tick->place == TrendLaneScale::Tick::Place::Above)
            top = at.y() - size.height() + 2;
        text.draw(painter, QRectF(QPointF(at.x() - size.width(), top), size));
    }

private:
    QMap<double, TrendLaneScale::Tick> ticks_;
    QStringList texts_;
};

TrendPlot::TrendPlot(const TrendBuffer &buffer, QWidget *parent) : QwtPlot(parent), buffer_(buffer)
{
    setAutoReplot(false);
    auto *canvas = new QwtPlotCanvas;
    canvas->setFrameStyle(QFrame::NoFrame);
    // Every pass redraws the curves anyway; the cursor lives on an overlay.
    canvas->setPaintAttribute(QwtPlotCanvas::BackingStore, false);
    setCanvas(canvas);
    setCanvasBackground(Qt::white);
    lane_scale_ = new LaneScaleDraw;
    setAxisScaleDraw(QwtPlot::yLeft, lane_scale_);
    QFont scale_font = axisFont(QwtPlot::yLeft);
    scale_font.setPointSizeF(scale_font.pointSizeF() * 0.9);
    setAxisFont(QwtPlot::yLeft, scale_font);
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

    const char *const names[2] = {"A", "B"};
    for (int i = 0; i < 2; ++i) {
        auto *mark = new QwtPlotMarker;
        mark->setLineStyle(QwtPlotMarker::VLine);
        mark->setLinePen(QColor(0x30, 0x30, 0x30), 0, i == 0 ? Qt::SolidLine : Qt::DashDotLine);
        QwtText label(QString::fromLatin1(names[i]), QwtText::PlainText);
        label.setBackgroundBrush(QColor(255, 255, 255, 220));
        QFont bold = label.font();
        bold.setBold(true);
        label.setFont(bold);
        mark->setLabel(label);
        mark->setLabelAlignment(Qt::AlignRight | Qt::AlignTop);
        mark->setZ(30);
        mark->setVisible(false);
        mark->attach(this);
        cursor_marks_[i] = mark;
    }
    canvas->installEventFilter(this);
    canvas->setFocusPolicy(Qt::ClickFocus);
}

TrendPlot::~TrendPlot() = default;

QColor TrendPlot::colour(int trace)
{
    return QColor(PALETTE[trace % TrendBuffer::MAX_TRACES]);
}

double TrendPlot::lane_y(int lanes, int trace, double value, double low, double high)
{
    return TrendLaneScale::lane_y(lanes, trace, value, low, high);
}

std::pair<double, double> TrendPlot::lane_scale(const TrendBuffer &buffer, int trace, qint64 begin, qint64 end)
{
    return TrendLaneScale::range(buffer, trace, begin, end);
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
    enableAxis(QwtPlot::yLeft, samples);
    grid_->setVisible(samples);
    const auto [begin, end] = buffer_.visible_range();
    setAxisScale(QwtPlot::xBottom, double(begin), double(end));
    const int lanes = std::max(1, buffer_.trace_count());
    const bool scale_changed = update_lane_scale(begin, end);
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
    show_cursors();
    replot();
    if (scale_changed)
        updateLayout();
}

bool TrendPlot::update_lane_scale(qint64 begin, qint64 end)
{
    const int lanes = std::max(1, buffer_.trace_count());
    const double lane_px = double(std::max(1, canvas()->height())) / lanes;
    const int text_px = QFontMetrics(axisFont(QwtPlot::yLeft)).height();
    QwtScaleDiv div(0, lanes);
    bool changed = false;
    div.setTicks(QwtScaleDiv::MajorTick, lane_scale_->set_ticks(TrendLaneScale::ticks(buffer_, begin, end, lane_px, text_px), changed));
    setAxisScaleDiv(QwtPlot::yLeft, div);
    // The scale lays itself out anew only for other ticks; new texts at the same ticks may need
    // another width, so that none is cut at the plot's edge.
    if (changed)
        axisWidget(QwtPlot::yLeft)->setScaleDiv(QwtScaleDiv());
    return changed;
}

// ------------------------------------------------------------------ cursors

void TrendPlot::set_cursor(TrendCursors::Which which, std::optional<qint64> time_ms)
{
    if (cursors_.at(which) == time_ms)
        return;
    cursors_.set(which, time_ms);
    show_cursors();
    replot();
    emit cursors_changed();
}

void TrendPlot::clear_cursors()
{
    if (!cursors_.any())
        return;
    cursors_.clear();
    show_cursors();
    replot();
    emit cursors_changed();
}

void TrendPlot::show_cursors()
{
    for (const TrendCursors::Which which : {TrendCursors::Which::A, TrendCursors::Which::B}) {
        QwtPlotMarker *mark = cursor_marks_[int(which)];
        const std::optional<qint64> at = cursors_.at(which);
        mark->setVisible(at.has_value());
        if (at)
            mark->setXValue(double(*at));
    }
}

qint64 TrendPlot::time_at_pixel(int x) const
{
    const auto [begin, end] = buffer_.visible_range();
    return std::clamp(qint64(std::llround(invTransform(QwtPlot::xBottom, x))), begin, end);
}

bool TrendPlot::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == canvas() && cursor_mouse(event))
        return true;
    return QwtPlot::eventFilter(watched, event);
}

// A press takes the cursor under the mouse, or places A (left) or B (right, Shift and left);
// moving with the button down drags it.
bool TrendPlot::cursor_mouse(QEvent *event)
{
    if (buffer_.sample_count() == 0)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const bool second = mouse->button() == Qt::RightButton
                            || (mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::ShiftModifier));
        if (mouse->button() != Qt::LeftButton && !second)
            return false;
        const qint64 at = time_at_pixel(mouse->pos().x());
        const qint64 reach = std::abs(time_at_pixel(mouse->pos().x() + CURSOR_REACH) - at);
        dragging_ = cursors_.nearest(at, std::max<qint64>(1, reach));
        if (!dragging_)
            dragging_ = second ? TrendCursors::Which::B : TrendCursors::Which::A;
        set_cursor(*dragging_, at);
        return true;
    }
    case QEvent::MouseMove:
        if (!dragging_)
            return false;
        set_cursor(*dragging_, time_at_pixel(static_cast<QMouseEvent *>(event)->pos().x()));
        return false;  // the tracker follows the mouse too
    case QEvent::MouseButtonRelease:
        if (!dragging_)
            return false;
        dragging_.reset();
        return true;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() != Qt::Key_Escape || !cursors_.any())
            return false;
        clear_cursors();
        return true;
    default:
        return false;
    }
}

void TrendPlot::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && cursors_.any()) {
        clear_cursors();
        return;
    }
    QwtPlot::keyPressEvent(event);
}
