// The local simulator with a configuration of 30 devices and 1000 IOs:
// - a `ps_values` answer through the connection manager's guarded call, beside a bare pread of
//   the same bytes from the same file (paired, see paired.h);
// - the CPU share of the whole program while the watch mode shows the simulated controller with
//   automatic refresh on, beside the same watch mode against the controller emulator with a
//   layout of the same shape (30 devices of 33 IOs), each over PELLICON_BENCH_CPU_SECONDS
//   (default 30) seconds of wall time. The emulator is a process of its own, so the baseline
//   counts only our side of the XML-RPC traffic.
#include "paired.h"

#include "connection/ConnectionManager.h"
#include "support/Emulator.h"
#include "watch/DebugControl.h"
#include "widgets/MessageBoxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int DEVICES = 30;
constexpr int IOS = 1000;

struct Fixture {
    QTemporaryDir dir;
    QString rsc, img;
    int length = 0;  // bytes the configuration uses
    std::unique_ptr<ConnectionManager> manager;
};
Fixture *g = nullptr;

// Devices shaped like the emulator's load-test layout: half inputs, half outputs, each half 16
// bits and then IOs of 1, 2, 1, 2, 1, 4 and 8 bytes, packed from address 0 on.
QByteArray lumexa(int *length)
{
    QJsonArray devices;
    int address = 0;
    for (int d = 0; d < DEVICES; ++d) {
        const int ios = IOS / DEVICES + (d < IOS % DEVICES ? 1 : 0);
        const int offset = address;
        QJsonObject kinds;
        for (const char *kind : {"inp", "out"}) {
            const int n = kind[0] == 'i' ? ios / 2 : ios - ios / 2;
            const int bits = std::min(16, n);
            QJsonObject entries;
            int index = 0;
            auto add = [&](const QString &name, int bitlength, int byte, int bit) {
                entries.insert(QString::number(index++),
                               QJsonArray{name, 0, bitlength, QString::number(byte - offset), 0, QString(), QString(),
                                          bit < 0 ? QString() : QString::number(bit)});
            };
            for (int b = 0; b < bits; ++b)
                add(QStringLiteral("d%1_%2_bit%3").arg(d).arg(QLatin1String(kind)).arg(b), 1, address, b);
            address += (bits + 7) / 8;
            static const int sizes[] = {1, 2, 1, 2, 1, 4, 8};
            for (int i = 0; i < n - bits; ++i) {
                const int size = sizes[i % 7];
                add(QStringLiteral("d%1_%2_%3").arg(d).arg(QLatin1String(kind)).arg(i), size * 8, address, -1);
                address += size;
            }
            kinds.insert(QLatin1String(kind), entries);
        }
        devices.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("dev%1").arg(d)},
                                   {QStringLiteral("type"), QStringLiteral("LEFT_RIGHT")},
                                   {QStringLiteral("productType"), QStringLiteral("118")},
                                   {QStringLiteral("position"), 32 + d},
                                   {QStringLiteral("offset"), offset},
                                   {QStringLiteral("inp"), kinds.value(QStringLiteral("inp"))},
                                   {QStringLiteral("out"), kinds.value(QStringLiteral("out"))},
                                   {QStringLiteral("mem"), QJsonObject()}});
    }
    *length = address;
    return QJsonDocument(QJsonObject{{QStringLiteral("App"), QJsonObject()},
                                     {QStringLiteral("Summary"), QJsonObject()},
                                     {QStringLiteral("Devices"), devices}})
        .toJson();
}

bool simulate()
{
    if (!g->manager->kelmond_simulate(g->rsc, g->img, true))
        return false;
    // As the watch mode does first: the simulator's synchronisation runs from here on.
    return g->manager->call_remote_function(QStringLiteral("psstart"), {}, false).toBool();
}

void BM_PsValues(benchmark::State &state)
{
    if (!simulate()) {
        state.SkipWithError("the simulator did not start");
        return;
    }
    const int fd = ::open(QFile::encodeName(g->img).constData(), O_RDONLY | O_CLOEXEC);
    QByteArray answer, read(g->length, '\0');
    paired::run(
        state,
        [&] {
            answer = g->manager->call_remote_function(QStringLiteral("ps_values")).toByteArray();
            benchmark::DoNotOptimize(answer.data());
        },
        [&] {
            // A fresh buffer each time, as the answer is one.
            read = QByteArray(g->length, Qt::Uninitialized);
            benchmark::DoNotOptimize(::pread(fd, read.data(), size_t(g->length), 0));
        });
    ::close(fd);
    if (answer.size() != g->length)
        state.SkipWithError("ps_values answered the wrong length");
    state.counters["bytes"] = g->length;
    g->manager->kelmond_disconnect();
}

double process_cpu_s()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Percent of one core that this process used while the watch mode refreshed automatically
// for `seconds`, with the panel and three IO windows shown.
double watch_cpu_percent(int seconds)
{
    DebugControl panel;
    if (!panel.reload_devices())
        return -1;
    panel.show();
    int shown = 0;
    for (QPushButton *button : panel.findChildren<QPushButton *>())
        if (button->isCheckable() && shown < 3 && (button->click(), button->isChecked()))
            ++shown;
    panel.findChild<QCheckBox *>(QStringLiteral("cbx_refresh"))->setChecked(true);
    QElapsedTimer wall;
    const double cpu0 = process_cpu_s();
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double cpu = process_cpu_s() - cpu0;
    const double elapsed = double(wall.elapsed()) / 1000.0;
    panel.cleanup();
    return 100.0 * cpu / elapsed;
}

void BM_WatchCpuShare(benchmark::State &state)
{
    const int seconds = qEnvironmentVariableIntValue("PELLICON_BENCH_CPU_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("PELLICON_BENCH_CPU_SECONDS")
                            : 30;
    Emulator emulator;
    if (!emulator.start()) {
        state.SkipWithError("the controller emulator did not start");
        return;
    }
    emulator.control(QStringLiteral("set_big_layout"), {DEVICES, IOS / DEVICES});
    double simulated = 0, emulated = 0;
    for (auto _ : state) {
        if (!simulate()) {
            state.SkipWithError("the simulator did not start");
            return;
        }
        simulated = watch_cpu_percent(seconds);
        if (!g->manager->kelmond_connect(emulator.tcp_record())) {
            state.SkipWithError("could not connect to the emulator");
            return;
        }
        emulated = watch_cpu_percent(seconds);
        g->manager->kelmond_disconnect();
    }
    state.counters["sim_cpu_pct"] = simulated;
    state.counters["emu_cpu_pct"] = emulated;
    state.counters["ratio"] = emulated > 0 ? simulated / emulated : 0;
    state.counters["seconds"] = seconds;
}

}  // namespace

BENCHMARK(BM_PsValues)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WatchCpuShare)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);
    MessageBoxes::set_answerer([](MessageBoxes::Kind, const QString &, const QString &) { return QMessageBox::Ok; });

    Fixture fixture;
    g = &fixture;
    fixture.rsc = fixture.dir.filePath(QStringLiteral("big.rsc"));
    fixture.img = fixture.dir.filePath(QStringLiteral("big.img"));
    QFile rsc(fixture.rsc);
    if (!rsc.open(QIODevice::WriteOnly) || rsc.write(lumexa(&fixture.length)) <= 0)
        return 1;
    rsc.close();
    fixture.manager = std::make_unique<ConnectionManager>();
    set_cm(fixture.manager.get());
    fixture.manager->start();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    fixture.manager->kelmond_disconnect();
    set_cm(nullptr);
    fixture.manager.reset();
    return 0;
}
