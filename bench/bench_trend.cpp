// The trend plot with 16 traces of one hour at 200 ms (18,000 points each: bits, integers and
// floats), drawn at 1200 x 700 into an image, offscreen:
// - through the real widget's paint path, drawing what the pixels show (per pixel column the
//   first, smallest, largest and last sample), beside plain QPainter::drawPolyline of all the
//   same points into the same image (paired);
// - the same plot handed every point (Qwt's own path), beside the same polyline (paired);
// - QCustomPlot (when found at build time) with the same points, beside the same polyline;
// - the plot of the same traces holding 100 gaps (passes without values, where every line
//   ends), beside the plot without gaps (paired);
// - the memory the traces take (heap in use before and after filling, with the plot's own
//   copies), beside the raw size of the samples.
#include "paired.h"

#include "watch/TrendBuffer.h"
#include "watch/TrendPlot.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#ifdef PELLICON_HAVE_QCUSTOMPLOT
#include <qcustomplot.h>
#endif

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

constexpr int TRACES = 16;
constexpr int POINTS = 18000;  // one hour at 200 ms
constexpr int WIDTH = 1200, HEIGHT = 700;
constexpr qint64 T0 = 1'800'000'000'000;

size_t heap_in_use()
{
    return mallinfo2().uordblks;
}

struct Traces {
    QVector<IoEntry> entries;
    QVector<RowSettings> rows;
};

// 6 bits, 6 integers of 2 bytes, 4 floats of 4 bytes.
Traces make_traces()
{
    Traces t;
    for (int i = 0; i < TRACES; ++i) {
        IoEntry e;
        e.name = QStringLiteral("io_%1").arg(i);
        if (i < 6) {
            e.byte_address = 0;
            e.bit_address = i;
        } else if (i < 12) {
            e.byte_address = 8 + 2 * (i - 6);
            e.byte_length = 2;
            e.is_signed = true;
        } else {
            e.byte_address = 24 + 4 * (i - 12);
            e.byte_length = 4;
        }
        RowSettings row = RowSettings::from_entry(e);
        if (i >= 12)
            row.format = DisplayFormat::Float;
        t.entries.append(e);
        t.rows.append(row);
    }
    return t;
}

// Every `gap_every` passes (0: never) a pass without values follows.
void fill(TrendBuffer &buffer, const Traces &t, int gap_every = 0)
{
    for (int i = 0; i < TRACES; ++i)
        buffer.add_trace(1, t.entries[i], t.rows[i]);
    QByteArray image(64, '\0');
    quint32 seed = 7;
    for (int p = 0; p < POINTS; ++p) {
        seed = seed * 1103515245u + 12345u;
        // Bits switch now and then, integers wander, floats swing.
        if ((seed >> 20) % 16 == 0)
            image[0] = char(image[0] ^ (1 << ((seed >> 8) % 6)));
        for (int i = 0; i < 6; ++i) {
            const auto v = qint16(1000 * std::sin(p / (50.0 + 40 * i)) + int((seed >> (i + 4)) % 50));
            std::memcpy(image.data() + 8 + 2 * i, &v, 2);
        }
        for (int i = 0; i < 4; ++i) {
            const float f = float(std::sin(p / (300.0 + 100 * i)) * (i + 1) * 12.5);
            std::memcpy(image.data() + 24 + 4 * i, &f, 4);
        }
        buffer.add_pass(T0 + qint64(p) * 200, ProcessImage(image),
                        [&](int, const QString &name) {
                            const int i = name.mid(3).toInt();
                            return TrendBuffer::Source{&t.entries[i], &t.rows[i]};
                        });
        if (gap_every > 0 && p % gap_every == gap_every / 2)
            buffer.add_gap(T0 + qint64(p) * 200 + 100, TrendBuffer::Gap::NoAnswer);
    }
}

struct Fixture {
    Traces traces = make_traces();
    TrendBuffer buffer;
    std::unique_ptr<TrendPlot> plot;
    TrendBuffer gapped;  // the same, with 100 gaps
    std::unique_ptr<TrendPlot> gapped_plot;
    QImage image{WIDTH, HEIGHT, QImage::Format_ARGB32_Premultiplied};
    QVector<QPolygonF> polylines;  // every point of every trace in image pixels
};
Fixture *g = nullptr;

// Baseline: every point of every trace, in its lane, as one polyline each.
void draw_polylines()
{
    g->image.fill(Qt::white);
    QPainter painter(&g->image);
    for (int i = 0; i < TRACES; ++i) {
        painter.setPen(QPen(TrendPlot::colour(i), 0));
        painter.drawPolyline(g->polylines[i]);
    }
}

void redraw_plot(bool reduce)
{
    g->plot->set_reduce(reduce);
    g->plot->refresh();
    g->image.fill(Qt::white);
    g->plot->render(&g->image);
}

void redraw(TrendPlot &plot)
{
    plot.refresh();
    g->image.fill(Qt::white);
    plot.render(&g->image);
}

void BM_TrendRedrawWithGaps(benchmark::State &state)
{
    paired::run(state, [] { redraw(*g->gapped_plot); }, [] { redraw(*g->plot); });
    int gaps = 0;
    for (int i = 0; i < g->gapped.sample_count(); ++i)
        gaps += g->gapped.gap_at(i) != TrendBuffer::Gap::None;
    state.counters["gaps"] = gaps;
}

void BM_TrendRedraw(benchmark::State &state)
{
    paired::run(state, [] { redraw_plot(true); }, draw_polylines);
    state.counters["points"] = double(TRACES * POINTS);
}

void BM_TrendRedrawEveryPoint(benchmark::State &state)
{
    paired::run(state, [] { redraw_plot(false); }, draw_polylines);
    g->plot->set_reduce(true);
}

#ifdef PELLICON_HAVE_QCUSTOMPLOT
void BM_QCustomPlotRedraw(benchmark::State &state)
{
    QCustomPlot plot;
    plot.resize(WIDTH, HEIGHT);
    const auto [begin, end] = g->buffer.visible_range();
    for (int i = 0; i < TRACES; ++i) {
        QCPGraph *graph = plot.addGraph();
        graph->setPen(QPen(TrendPlot::colour(i), 0));
        if (g->buffer.trace(i).steps())
            graph->setLineStyle(QCPGraph::lsStepLeft);
        QVector<double> keys, values;
        const auto range = g->buffer.range_in(i, begin, end);
        for (const QPointF &p : g->buffer.points(i, begin, end)) {
            keys.append(p.x());
            values.append(TrendPlot::lane_y(TRACES, i, p.y(), range->first, range->second));
        }
        graph->setData(keys, values, true);
    }
    plot.xAxis->setRange(double(begin), double(end));
    plot.yAxis->setRange(0, TRACES);
    paired::run(
        state,
        [&] {
            g->image.fill(Qt::white);
            QCPPainter painter(&g->image);
            plot.toPainter(&painter, WIDTH, HEIGHT);
        },
        draw_polylines);
}
#endif

// Heap taken by 16 traces of 18,000 samples (the buffer and the plot's copies), beside the raw
// samples: one double per value and one time per pass.
void BM_TrendMemory(benchmark::State &state)
{
    double held = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const size_t before = heap_in_use();
        {
            TrendBuffer buffer;
            fill(buffer, g->traces);
            TrendPlot plot(buffer);
            plot.resize(WIDTH, HEIGHT);
            plot.refresh();
            held = double(heap_in_use() - before);
        }
    }
    const double raw = double(TRACES) * POINTS * sizeof(double) + double(POINTS) * sizeof(qint64);
    state.counters["heap_MB"] = held / 1e6;
    state.counters["raw_MB"] = raw / 1e6;
    state.counters["ratio"] = held / raw;
}

}  // namespace

BENCHMARK(BM_TrendRedraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrendRedrawWithGaps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrendRedrawEveryPoint)->Unit(benchmark::kMillisecond);
#ifdef PELLICON_HAVE_QCUSTOMPLOT
BENCHMARK(BM_QCustomPlotRedraw)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_TrendMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    Fixture fixture;
    fill(fixture.buffer, fixture.traces);
    fixture.buffer.set_window_ms(TrendBuffer::HOLD_MS);
    fixture.plot = std::make_unique<TrendPlot>(fixture.buffer);
    fixture.plot->resize(WIDTH, HEIGHT);
    fixture.plot->refresh();
    fill(fixture.gapped, fixture.traces, POINTS / 100);
    fixture.gapped.set_window_ms(TrendBuffer::HOLD_MS);
    fixture.gapped_plot = std::make_unique<TrendPlot>(fixture.gapped);
    fixture.gapped_plot->resize(WIDTH, HEIGHT);
    fixture.gapped_plot->refresh();
    const auto [begin, end] = fixture.buffer.visible_range();
    for (int i = 0; i < TRACES; ++i) {
        const auto range = fixture.buffer.range_in(i, begin, end);
        QPolygonF line;
        for (const QPointF &p : fixture.buffer.points(i, begin, end))
            line << QPointF(double(p.x() - begin) * WIDTH / double(end - begin),
                            HEIGHT * (1 - TrendPlot::lane_y(TRACES, i, p.y(), range->first, range->second) / TRACES));
        fixture.polylines.append(line);
    }
    if (fixture.polylines.first().size() != POINTS)
        return 1;
    g = &fixture;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // To look at what was measured: PELLICON_BENCH_SHOT=file.png
    if (!qEnvironmentVariableIsEmpty("PELLICON_BENCH_SHOT")) {
        redraw_plot(true);
        fixture.image.save(qEnvironmentVariable("PELLICON_BENCH_SHOT"));
    }
    return 0;
}
