// The log viewer with a large log, offscreen with real widgets:
// - 10 MB of log lines arriving in blocks of 16 KiB through the viewer's worker thread and
//   queued hand-over: total time beside a bare QPlainTextEdit::appendPlainText loop over the
//   same blocks into a view set up as the pane is (read-only, no undo, lines not wrapped, the
//   pane's size: a wrapping view lays out far less of a long line), and the longest stall of the GUI thread (a 1 ms timer's longest gap) while
//   the log arrives; once with short lines (about 40 bytes), once with lines of 1,000 bytes;
// - memory of the viewer after 100 MB of log, beside its memory after the first 10 MB: each
//   pane keeps its last LogPane::MAX_LINES lines, so the second figure stays near the first;
// - heap in use after 200 MB of log without a single line feed, which only the bound on
//   characters (LogPane::MAX_CHARACTERS) keeps small, beside the heap before the viewer.
// Each figure is the median of its runs; the stall is reported in wall time and in the GUI
// thread's CPU time within that gap.
// The log comes from memory, not from a service, so that the figures show the viewer's own cost.
#include "admin/LogPane.h"
#include "admin/OrvoLogfile.h"
#include "connection/ConnectionManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "paired.h"

#include <malloc.h>

namespace {

constexpr int MB = 1000 * 1000;

QByteArray numbered_lines(int size)
{
    QByteArray bytes;
    bytes.reserve(size + 64);
    for (int n = 0; bytes.size() < size; ++n)
        bytes += QByteArray("2026-12-16 18:00:00 [INFO] line ") + QByteArray::number(n).rightJustified(9, '0') + '\n';
    bytes.truncate(size);
    return bytes;
}

// Lines of `length` bytes, line feed included; 0: no line feed at all.
QByteArray long_lines(int size, int length)
{
    QByteArray bytes;
    bytes.reserve(size + length);
    for (int n = 0; bytes.size() < size; ++n) {
        QByteArray line = QByteArray("2026-12-16 18:00:00 [INFO] record ") + QByteArray::number(n).rightJustified(9, '0') + ' ';
        while (line.size() < (length > 0 ? length - 1 : 1000))
            line += "payload ";
        if (length > 0) {
            line.truncate(length - 1);
            line += '\n';
        }
        bytes += line;
    }
    bytes.truncate(size);
    return bytes;
}

// Heap in use, in MB. Resident memory would not do: what earlier benchmarks of the same run
// freed stays in the process and is reused without growing it.
double heap_mb()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / 1e6;
}

// Serves a log from memory as the service would: blocks behind a start position. The log is
// `bytes` repeated up to `served` bytes, so it can grow far beyond what is held.
struct MemoryLog {
    QByteArray bytes;
    std::atomic<qint64> served{0};

    DataThread::Fetch fetch()
    {
        return [this](const QString &method, qint64 start, int size) -> QVariant {
            if (method != QLatin1String("load_plclog"))
                return QByteArray();
            const qint64 end = std::min<qint64>(served, start + size);
            QByteArray block;
            for (qint64 at = start; at < end;) {
                const int offset = static_cast<int>(at % bytes.size());
                const int take = static_cast<int>(std::min<qint64>(end - at, bytes.size() - offset));
                block += bytes.mid(offset, take);
                at += take;
            }
            return block;
        };
    }
};

struct Run {
    double total_ms = 0;
    double longest_stall_ms = 0;
    double longest_stall_cpu_ms = 0;
};

// Lets the viewer read `log.bytes` from `from` to `to` and waits until the last piece is shown.
Run feed(OrvoLogfile &viewer, MemoryLog &log, qint64 to)
{
    Run run;
    QElapsedTimer total;
    total.start();
    log.served = to;
    QElapsedTimer gap;
    gap.start();
    double cpu_at = paired::thread_cpu_ns();
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double ms = gap.nsecsElapsed() / 1e6;
        const double cpu = (paired::thread_cpu_ns() - cpu_at) / 1e6;
        cpu_at = paired::thread_cpu_ns();
        // The wall time of a gap includes waiting for a core on a busy machine; its CPU time
        // is the viewer's own part.
        if (ms > run.longest_stall_ms) {
            run.longest_stall_ms = ms;
            run.longest_stall_cpu_ms = cpu;
        }
        gap.restart();
    });
    ticker.start();
    QEventLoop loop;
    QTimer check;
    check.setInterval(5);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (viewer.worker()->mrk_daemon() >= to && viewer.worker()->cycles() > 0)
            QTimer::singleShot(0, &loop, [&] {
                // Pieces still queued are shown before the run counts as done.
                QCoreApplication::sendPostedEvents();
                loop.quit();
            });
    });
    check.start();
    loop.exec();
    run.total_ms = total.nsecsElapsed() / 1e6;
    return run;
}

std::unique_ptr<OrvoLogfile> new_viewer(MemoryLog &log)
{
    auto viewer = std::make_unique<OrvoLogfile>(nullptr, log.fetch(), 1);
    viewer->resize(796, 347);
    viewer->show();
    viewer->on_cm_connection_established();  // a new worker, reading from position 0
    return viewer;
}

// 10 MB of log arriving through the viewer beside bare appends of the same blocks.
void log_arrival(benchmark::State &state, const QByteArray &bytes)
{
    MemoryLog log;
    log.bytes = bytes;
    QStringList blocks;
    for (int at = 0; at < log.bytes.size(); at += DataThread::max_block)
        blocks << QString::fromUtf8(log.bytes.mid(at, DataThread::max_block));

    std::vector<double> stalls, stall_cpus;
    log.served = 0;
    const QSize pane_size = new_viewer(log)->txt_daemon()->size();
    auto figure = [&] {
        auto viewer = new_viewer(log);
        log.served = 0;
        const Run run = feed(*viewer, log, log.bytes.size());
        stalls.push_back(run.longest_stall_ms);
        stall_cpus.push_back(run.longest_stall_cpu_ms);
        benchmark::DoNotOptimize(viewer->txt_daemon()->blockCount());
    };
    auto baseline = [&] {
        // The pane's own kind of view: read-only, no undo, lines not wrapped, the pane's size.
        QPlainTextEdit edit;
        edit.setReadOnly(true);
        edit.setUndoRedoEnabled(false);
        edit.setLineWrapMode(QPlainTextEdit::NoWrap);
        edit.resize(pane_size);
        edit.show();
        for (const QString &block : blocks)
            edit.appendPlainText(block);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(edit.blockCount());
    };
    paired::run(state, figure, baseline);
    state.counters["longest_stall_ms"] = paired::median(stalls);
    state.counters["worst_stall_ms"] = *std::max_element(stalls.begin(), stalls.end());
    state.counters["longest_stall_cpu_ms"] = paired::median(stall_cpus);
}

void BM_LogArrival10MB(benchmark::State &state)
{
    log_arrival(state, numbered_lines(10 * MB));
}

void BM_LogArrival10MB_1000ByteLines(benchmark::State &state)
{
    log_arrival(state, long_lines(10 * MB, 1000));
}

void BM_ViewerMemory100MB(benchmark::State &state)
{
    for (auto _ : state) {
        MemoryLog log;
        // A log growing to 100 MB in steps of 10 MB (its text repeats, so the benchmark itself
        // holds only 10 MB).
        log.bytes = numbered_lines(10 * MB);
        const double before = heap_mb();
        auto viewer = new_viewer(log);
        feed(*viewer, log, 10 * MB);
        const double after_10 = heap_mb() - before;
        for (int step = 2; step <= 10; ++step)
            feed(*viewer, log, qint64(step) * 10 * MB);
        state.counters["heap_after_10MB_mb"] = after_10;
        state.counters["heap_after_100MB_mb"] = heap_mb() - before;
        state.counters["ratio"] = after_10 > 0 ? (heap_mb() - before) / after_10 : 0;
        state.counters["lines_kept"] = viewer->txt_daemon()->blockCount();
    }
}

void BM_ViewerMemory200MB_NoLineFeeds(benchmark::State &state)
{
    for (auto _ : state) {
        MemoryLog log;
        log.bytes = long_lines(10 * MB, 0);
        const double before = heap_mb();
        auto viewer = new_viewer(log);
        for (int step = 1; step <= 20; ++step)
            feed(*viewer, log, qint64(step) * 10 * MB);
        state.counters["heap_before_mb"] = before;
        state.counters["heap_in_use_mb"] = heap_mb();
        state.counters["heap_of_viewer_mb"] = heap_mb() - before;
        state.counters["characters_kept"] = viewer->txt_daemon()->document()->characterCount();
        state.counters["lines_kept"] = viewer->txt_daemon()->blockCount();
    }
}

}  // namespace

BENCHMARK(BM_LogArrival10MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LogArrival10MB_1000ByteLines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ViewerMemory100MB)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ViewerMemory200MB_NoLineFeeds)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);
    ConnectionManager manager;
    set_cm(&manager);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    set_cm(nullptr);
    return 0;
}
