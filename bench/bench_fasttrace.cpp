// The fast trace against tools/procimg_server.py on loopback, 16 traces, with the trend window
// shown and drawing:
//   samples_per_s      columns that reached the trend per second
//   bare_reads_per_s   the same whole-image reads ("DA", 4096 bytes) in a bare loop on a plain
//                      blocking socket: what the server and loopback allow
//   ratio              samples_per_s / bare_reads_per_s (target at least 0.8)
//   longest_stall_ms   the GUI thread's longest gap between two ticks of a 1 ms timer while the
//                      window takes the samples and draws (target under 30 ms)
//   longest_stall_cpu_ms  the GUI thread's own CPU time in that gap: on a loaded machine the
//                      rest of a gap is time the thread waited for a core
// The two runs of an iteration alternate in random order, so that noise hits both alike.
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

#include <cstring>
#include <random>

namespace {

constexpr int TRACES = 16;
constexpr int RUN_MS = 3000;

int server_port = 0;

double bare_reads_per_s()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(quint16(server_port));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0) {
        ::close(fd);
        return 0;
    }
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::uint8_t header[16] = {0x01, 'D', 'A'};
    const std::uint16_t length = 4096;
    std::memcpy(&header[5], &length, 2);
    header[15] = 0x17;
    std::uint8_t image[4096];
    long reads = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < RUN_MS) {
        if (::send(fd, header, sizeof header, 0) != ssize_t(sizeof header))
            break;
        size_t got = 0;
        while (got < sizeof image) {
            const ssize_t n = ::recv(fd, image + got, sizeof image - got, 0);
            if (n <= 0)
                break;
            got += size_t(n);
        }
        ++reads;
    }
    const double seconds = clock.elapsed() / 1000.0;
    ::close(fd);
    return reads / seconds;
}

struct FastRun {
    double samples_per_s = 0;
    double longest_stall_ms = 0;
    double longest_stall_cpu_ms = 0;
};

FastRun fast_trace()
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
    const int start_samples = window.buffer().sample_count();

    QElapsedTimer gap;
    double gap_cpu_at = paired::thread_cpu_ns();
    double longest = 0, longest_cpu = 0;
    const auto tick = [&] {
        const double ms = gap.nsecsElapsed() / 1e6;
        if (ms > longest) {
            longest = ms;
            longest_cpu = (paired::thread_cpu_ns() - gap_cpu_at) / 1e6;
        }
        gap.restart();
        gap_cpu_at = paired::thread_cpu_ns();
    };
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, tick);
    QElapsedTimer clock;
    clock.start();
    gap.start();
    ticker.start();
    while (clock.elapsed() < RUN_MS)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    tick();
    ticker.stop();
    // What arrived in the run's time, taken now rather than at the next tick.
    const double seconds = clock.elapsed() / 1000.0;
    window.stop_fast_trace();
    FastRun run;
    run.samples_per_s = (window.buffer().sample_count() - start_samples) / seconds;
    run.longest_stall_ms = longest;
    run.longest_stall_cpu_ms = longest_cpu;
    return run;
}

void BM_FastTrace(benchmark::State &state)
{
    std::mt19937 order(42);
    std::vector<double> rates, bare, ratios, stalls, stall_cpus;
    for (auto _ : state) {
        double fast_rate = 0, bare_rate = 0, stall = 0, stall_cpu = 0;
        const auto figure = [&] {
            const FastRun run = fast_trace();
            fast_rate = run.samples_per_s;
            stall = run.longest_stall_ms;
            stall_cpu = run.longest_stall_cpu_ms;
        };
        const auto baseline = [&] { bare_rate = bare_reads_per_s(); };
        if (order() % 2) {
            figure();
            baseline();
        } else {
            baseline();
            figure();
        }
        rates.push_back(fast_rate);
        bare.push_back(bare_rate);
        ratios.push_back(bare_rate > 0 ? fast_rate / bare_rate : 0);
        stalls.push_back(stall);
        stall_cpus.push_back(stall_cpu);
        state.SetIterationTime(RUN_MS / 500.0);
    }
    state.counters["samples_per_s"] = paired::median(rates);
    state.counters["bare_reads_per_s"] = paired::median(bare);
    state.counters["ratio"] = paired::median(ratios);
    state.counters["longest_stall_ms"] = paired::median(stalls);
    state.counters["longest_stall_cpu_ms"] = paired::median(stall_cpus);
    state.counters["worst_stall_ms"] = *std::max_element(stalls.begin(), stalls.end());
}

}  // namespace

BENCHMARK(BM_FastTrace)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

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
