// The fast trace against tools/procimg_server.py on loopback, 16 traces, with the trend window
// shown and drawing:
//   samples_per_s      reads per second that reached the trend (none dropped on the way)
//   bare_reads_per_s   the same whole-image reads ("DA", 4096 bytes) in a bare loop on a plain
//                      blocking socket: what the server and loopback allow
//   ratio              samples_per_s / bare_reads_per_s (target at least 0.8)
//   longest_stall_ms   the GUI thread's longest gap between two ticks of a 1 ms timer while the
//                      window takes the samples and draws (target under 30 ms)
//   longest_stall_cpu_ms  the GUI thread's own CPU time in that gap: on a loaded machine the
//                      rest of a gap is time the thread waited for a core
//   (BENCH_FASTTRACE_STALLS=1 lists every gap over 10 ms with its own CPU time and when it came)
//   bare_stall_ms      the same timer's longest gap while the bare loop runs on a thread and
//                      the GUI thread has nothing to do: the machine's own share of a stall
// The two runs of an iteration alternate in random order, so that noise hits both alike; every
// figure is the median over the iterations.
#include "paired.h"
#include "watch/FastTraceReader.h"
#include "watch/TrendWindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <thread>

namespace {

constexpr int TRACES = 16;
constexpr int RUN_MS = 3000;

int server_port = 0;

// The GUI thread's longest gap between two ticks of a 1 ms timer, with its own CPU time in it,
// while `busy` says the run goes on.
struct StallMeter {
    double longest_ms = 0;
    double longest_cpu_ms = 0;

    template <typename Busy>
    void run(Busy &&busy)
    {
        QElapsedTimer gap;
        double gap_cpu_at = paired::thread_cpu_ns();
        static const bool list = qEnvironmentVariableIsSet("BENCH_FASTTRACE_STALLS");
        QElapsedTimer since;
        since.start();
        const auto tick = [&] {
            const double ms = gap.nsecsElapsed() / 1e6;
            if (list && ms > 10)
                std::fprintf(stderr, "stall %.1f ms (own CPU %.1f ms) at %lld ms\n", ms,
                             (paired::thread_cpu_ns() - gap_cpu_at) / 1e6, since.elapsed());
            if (ms > longest_ms) {
                longest_ms = ms;
                longest_cpu_ms = (paired::thread_cpu_ns() - gap_cpu_at) / 1e6;
            }
            gap.restart();
            gap_cpu_at = paired::thread_cpu_ns();
        };
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, tick);
        gap.start();
        ticker.start();
        while (busy())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        tick();
    }
};

struct Run {
    double per_s = 0;
    StallMeter stall;
};

// Whole-image reads in a bare loop on a plain blocking socket, on a thread of its own, while the
// GUI thread only ticks.
Run bare_reads()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(quint16(server_port));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0) {
        ::close(fd);
        return {};
    }
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::atomic<long> reads{0};
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        std::uint8_t header[16] = {0x01, 'D', 'A'};
        const std::uint16_t length = 4096;
        std::memcpy(&header[5], &length, 2);
        header[15] = 0x17;
        std::uint8_t image[4096];
        while (!stop.load(std::memory_order_relaxed)) {
            if (::send(fd, header, sizeof header, 0) != ssize_t(sizeof header))
                break;
            size_t got = 0;
            while (got < sizeof image) {
                const ssize_t n = ::recv(fd, image + got, sizeof image - got, 0);
                if (n <= 0)
                    return;
                got += size_t(n);
            }
            reads.fetch_add(1, std::memory_order_relaxed);
        }
    });
    Run run;
    QElapsedTimer clock;
    clock.start();
    run.stall.run([&] { return clock.elapsed() < RUN_MS; });
    const long done = reads.load();
    const double seconds = clock.elapsed() / 1000.0;
    stop.store(true);
    reader.join();
    ::close(fd);
    run.per_s = done / seconds;
    return run;
}

// The fast trace into a shown trend window of 16 traces, which draws what arrives.
Run fast_trace()
{
    TrendWindow window;
    for (int i = 0; i < TRACES; ++i) {
        IoEntry e;
        e.name = QStringLiteral("io_%1").arg(i);
        e.byte_address = 100 + 2 * i;
        e.byte_length = i % 4 == 0 ? 1 : 2;
        e.bit_address = i % 4 == 0 ? i % 8 : -1;
        window.add_trace(1, e, RowSettings::from_entry(e));
    }
    window.resize(1000, 600);
    window.show();
    window.set_fast_trace_target(FastTraceReader::Target{QStringLiteral("127.0.0.1"), server_port, 2000});
    window.start_fast_trace();
    // Connected once the first samples are in; the clock starts there.
    QElapsedTimer wait;
    wait.start();
    while (window.buffer().sample_count() == 0 && wait.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const auto arrived = [&window] { return window.fast_reader()->reads() - window.fast_reader()->dropped(); };
    const quint64 start_reads = arrived();

    Run run;
    QElapsedTimer clock;
    clock.start();
    run.stall.run([&] { return clock.elapsed() < RUN_MS; });
    // What the reader took in the run's time; each read reaches the trend within 100 ms.
    const quint64 done = arrived() - start_reads;
    const double seconds = clock.elapsed() / 1000.0;
    window.stop_fast_trace();
    run.per_s = done / seconds;
    return run;
}

void BM_FastTrace(benchmark::State &state)
{
    std::mt19937 order(42);
    std::vector<double> rates, bare, ratios, stalls, stall_cpus, bare_stalls;
    for (auto _ : state) {
        Run fast, base;
        if (order() % 2) {
            fast = fast_trace();
            base = bare_reads();
        } else {
            base = bare_reads();
            fast = fast_trace();
        }
        rates.push_back(fast.per_s);
        bare.push_back(base.per_s);
        ratios.push_back(base.per_s > 0 ? fast.per_s / base.per_s : 0);
        stalls.push_back(fast.stall.longest_ms);
        stall_cpus.push_back(fast.stall.longest_cpu_ms);
        bare_stalls.push_back(base.stall.longest_ms);
        state.SetIterationTime(RUN_MS / 500.0);
    }
    const double worst = *std::max_element(stalls.begin(), stalls.end());
    state.counters["samples_per_s"] = paired::median(rates);
    state.counters["bare_reads_per_s"] = paired::median(bare);
    state.counters["ratio"] = paired::median(ratios);
    state.counters["longest_stall_ms"] = paired::median(stalls);
    state.counters["longest_stall_cpu_ms"] = paired::median(stall_cpus);
    state.counters["bare_stall_ms"] = paired::median(bare_stalls);
    state.counters["worst_stall_ms"] = worst;
}

// A full fast trace, as after its first half minute: batches of 700 columns (100 ms at 7,000
// samples/s) into a buffer of 16 traces that holds its bound, so that the front is dropped
// and, every few seconds, removed; beside the same batches into a buffer with room to spare.
//   longest_batch_ms / base_longest_batch_ms   the slowest batch (the GUI thread's stall)
//   median_batch_ms / base_median_batch_ms     a typical batch
// (CPU time of the thread: on a shared machine the wall time of one batch is mostly the wait
// for a core)
void BM_FullBufferBatches(benchmark::State &state)
{
    constexpr int BATCH = 700;
    constexpr int BATCHES = 120;
    const auto make = [](int limit) {
        auto buffer = std::make_unique<TrendBuffer>();
        for (int i = 0; i < TRACES; ++i) {
            IoEntry e;
            e.name = QStringLiteral("io_%1").arg(i);
            e.byte_address = 2 * i;
            e.byte_length = 2;
            buffer->add_trace(1, e, RowSettings::from_entry(e));
        }
        buffer->set_sample_limit(limit);
        return buffer;
    };
    std::mt19937 random(5);
    std::vector<std::vector<TrendBuffer::Column>> batches(BATCHES);
    const std::vector<TrendBuffer::Trace> plan = make(1)->plan();
    qint64 time = 1000;
    for (auto &batch : batches) {
        for (int i = 0; i < BATCH; ++i) {
            QByteArray image(2 * TRACES, Qt::Uninitialized);
            for (char &c : image)
                c = char(random());
            batch.push_back(TrendBuffer::decode(time + i / 7, image, plan));
        }
        time += 100;
    }
    std::vector<double> longest, median, base_longest, base_median;
    for (auto _ : state) {
        // Full: the bound is reached before the measured batches start.
        auto full = make(TrendBuffer::MAX_FAST_SAMPLES);
        auto roomy = make(TrendBuffer::MAX_FAST_SAMPLES * 2);
        for (int i = 0; i * BATCH < TrendBuffer::MAX_FAST_SAMPLES; ++i) {
            full->add_columns(batches[size_t(i) % batches.size()], plan);
            roomy->add_columns(batches[size_t(i) % batches.size()], plan);
        }
        std::vector<double> ours, base;
        for (const auto &batch : batches) {
            for (auto *target : {&ours, &base}) {
                TrendBuffer &buffer = target == &ours ? *full : *roomy;
                const double t0 = paired::thread_cpu_ns();
                buffer.add_columns(batch, plan);
                target->push_back((paired::thread_cpu_ns() - t0) / 1e6);
            }
        }
        longest.push_back(*std::max_element(ours.begin(), ours.end()));
        base_longest.push_back(*std::max_element(base.begin(), base.end()));
        median.push_back(paired::median(ours));
        base_median.push_back(paired::median(base));
    }
    state.counters["longest_batch_ms"] = paired::median(longest);
    state.counters["base_longest_batch_ms"] = paired::median(base_longest);
    state.counters["median_batch_ms"] = paired::median(median);
    state.counters["base_median_batch_ms"] = paired::median(base_median);
}

}  // namespace

BENCHMARK(BM_FullBufferBatches)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FastTrace)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    QFile lumexa(dir.filePath(QStringLiteral("config.json")));
    if (!lumexa.open(QIODevice::WriteOnly) || lumexa.write("{\"Devices\": []}") < 0)
        return 1;
    lumexa.close();
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(PELLICON_PROCIMG_SERVER), QStringLiteral("--procimg"), dir.filePath(QStringLiteral("image")),
                  QStringLiteral("--lumexa"), lumexa.fileName()});
    if (!server.waitForReadyRead(15000))
        return 1;
    const auto match = QRegularExpression(QStringLiteral("listening on (\\d+)")).match(QString::fromUtf8(server.readLine()));
    if (!match.hasMatch())
        return 1;
    server_port = match.captured(1).toInt();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    server.terminate();
    server.waitForFinished(5000);
    return 0;
}
