// Watch-mode costs with 20 IO windows holding 2000 IOs (the emulator's large layout), offscreen
// with real widgets:
// - a value pass with automatic refresh on an image that changes every IO, and on an image
//   that changes nothing, beside decoding the same 2000 values without widgets;
// - the pass on an image that changes every IO with the find filter active (a name filter and
//   "changed only"), beside the same pass on a panel without a filter (paired);
// - the pass on an image that changes every IO with every number row in hexadecimal (line
//   edits), beside the same pass on the panel with decimal rows (spin boxes) (paired);
// - the pass with the find filter active and a trend of 16 traces open (fed by the pass, its
//   plot redrawn by the events that follow), beside the same pass on a panel without either,
//   each with its events processed (paired);
// - the usual pass with staleness marking on, beside the same pass on a panel without outages
//   (paired);
// - the pass after an outage, which also takes the stale marks off every row, beside the same
//   pass on a panel that had no outage (paired; the outage's two passes without values are not
//   timed);
// - decoding a pickled IO description of 2000 entries (written by Python's own pickle module)
//   into the description map, beside CPython's pickle.loads of the same bytes (measured by
//   /usr/bin/python3 in the same run), the base64 text it arrives in, and a plain scan.
// The benchmarks run interleaved in random order over several repetitions, so that figures
// compared with each other come from the same conditions.
#include "paired.h"

#include "connection/ConnectionManager.h"
#include "support/Emulator.h"
#include "watch/DebugControl.h"
#include "iodata/IoDescriptionMap.h"
#include "watch/ProcessImage.h"
#include "watch/TrendWindow.h"
#include "iodata/ValueCodec.h"
#include "widgets/MessageBoxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

constexpr int DEVICES = 20;
constexpr int IOS_PER_DEVICE = 100;

struct Fixture {
    DebugControl *panel = nullptr;
    DebugControl *filtered = nullptr;  // the same devices, with the find filter on
    DebugControl *traced = nullptr;    // with the find filter and a trend of 16 traces
    DebugControl *outage = nullptr;    // the same devices, through outages
    IoList entries;           // every IO of the layout, inputs first
    QByteArray image_a;       // every byte '*' (00101010) ...
    QByteArray image_b;       // ... and 'U' (01010101): each IO differs between the two
    QByteArray description;   // a pickle of 2000 entries
};
Fixture *g = nullptr;

IoList all_entries(const IoDescriptionMap &inputs, const IoDescriptionMap &outputs)
{
    IoList all;
    for (const IoDescriptionMap *map : {&inputs, &outputs})
        for (int position : map->positions())
            all += map->entries(position);
    return all;
}

// What a pass does for each IO, without any widget: take the value out of the image and decode
// it for its row.
void BM_DecodeWithoutWidgets(benchmark::State &state)
{
    QVector<RowSettings> rows;
    for (const IoEntry &entry : g->entries)
        rows.append(RowSettings::from_entry(entry));
    const ProcessImage image(g->image_a);
    for (auto _ : state) {
        for (int i = 0; i < rows.size(); ++i) {
            ValueCodec::Shown shown = ValueCodec::show(rows[i], image.value(g->entries[i]), g->entries[i].name);
            benchmark::DoNotOptimize(shown);
        }
    }
    state.counters["ios"] = double(rows.size());
}

// The automatic refresh's pass on an image equal to what the windows show.
void BM_ValuePassNoChange(benchmark::State &state)
{
    g->panel->take_image(g->image_a);
    for (auto _ : state)
        g->panel->take_image(g->image_a);
    state.counters["ios"] = double(g->entries.size());
}

// The automatic refresh's pass on an image in which every IO changed.
void BM_ValuePassAllChanged(benchmark::State &state)
{
    bool flip = false;
    for (auto _ : state) {
        g->panel->take_image(flip ? g->image_b : g->image_a);
        flip = !flip;
    }
    g->panel->take_image(g->image_a);
    state.counters["ios"] = double(g->entries.size());
}

// The pass of a panel whose find filter is on, beside the same pass without one.
void BM_ValuePassFiltered(benchmark::State &state)
{
    bool flip_filtered = false, flip_plain = false;
    paired::run(
        state,
        [&] {
            g->filtered->take_image(flip_filtered ? g->image_b : g->image_a);
            flip_filtered = !flip_filtered;
        },
        [&] {
            g->panel->take_image(flip_plain ? g->image_b : g->image_a);
            flip_plain = !flip_plain;
        });
    g->panel->take_image(g->image_a);
    g->filtered->take_image(g->image_a);
    state.counters["ios"] = double(g->entries.size());
}

// A panel of the same devices whose every number row shows hexadecimal, by the formats
// remembered in the connection's record (which are forgotten again afterwards).
DebugControl *g_hex = nullptr;
std::unique_ptr<DebugControl> hex_panel(ConnectionManager &manager, const IoList &entries)
{
    manager.update_settings([&](OrvoSettings &record) {
        for (const IoEntry &entry : entries)
            if (entry.bit_address < 0)
                record.debug_formats.insert(entry.name, QStringLiteral("hex"));
    });
    auto panel = std::make_unique<DebugControl>();
    const bool loaded = panel->reload_devices();
    manager.update_settings([](OrvoSettings &record) { record.debug_formats.clear(); });
    // A 2-byte IO is a spin box in decimal: here it must be a line edit.
    const auto two_bytes = std::find_if(entries.cbegin(), entries.cend(), [](const IoEntry &e) { return e.byte_length == 2; });
    const QList<QWidget *> all = QApplication::allWidgets();
    const bool in_hex = two_bytes != entries.cend() && std::any_of(all.cbegin(), all.cend(), [&](QWidget *w) {
        return qobject_cast<QLineEdit *>(w) && w->objectName() == two_bytes->name;
    });
    return loaded && in_hex ? std::move(panel) : nullptr;
}

void BM_ValuePassHexadecimal(benchmark::State &state)
{
    bool flip_hex = false, flip_plain = false;
    paired::run(
        state,
        [&] {
            g_hex->take_image(flip_hex ? g->image_b : g->image_a);
            flip_hex = !flip_hex;
        },
        [&] {
            g->panel->take_image(flip_plain ? g->image_b : g->image_a);
            flip_plain = !flip_plain;
        });
    g->panel->take_image(g->image_a);
    g_hex->take_image(g->image_a);
    state.counters["ios"] = double(g->entries.size());
}

// The pass of a panel with the find filter and a trend of 16 traces, beside the same pass
// without them; both with the events that follow a pass (the trend's redraw among them).
void BM_ValuePassTrend(benchmark::State &state)
{
    bool flip_traced = false, flip_plain = false;
    paired::run(
        state,
        [&] {
            g->traced->take_image(flip_traced ? g->image_b : g->image_a);
            flip_traced = !flip_traced;
            QCoreApplication::processEvents();
        },
        [&] {
            g->panel->take_image(flip_plain ? g->image_b : g->image_a);
            flip_plain = !flip_plain;
            QCoreApplication::processEvents();
        });
    g->panel->take_image(g->image_a);
    g->traced->take_image(g->image_a);
    state.counters["ios"] = double(g->entries.size());
    state.counters["traces"] = double(g->traced->trend_window()->buffer().trace_count());
}

// The pass that ends an outage: every row was marked stale by the two passes without values
// before it (untimed), and is unmarked while its new value is shown.
void BM_ValuePassAfterOutage(benchmark::State &state)
{
    paired::Samples fig, base;
    bool flip = false;
    int stale_rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        g->outage->take_image({});
        g->outage->take_image({});
        stale_rows = g->outage->window(100)->row_stale(QStringLiteral("big_0_in_0")) ? stale_rows + 1 : -1000000;
        state.ResumeTiming();
        const QByteArray &image = flip ? g->image_b : g->image_a;
        auto after_outage = [&] { g->outage->take_image(image); };
        auto plain = [&] { g->panel->take_image(image); };
        if (flip) {
            fig.measure(after_outage);
            base.measure(plain);
        } else {
            base.measure(plain);
            fig.measure(after_outage);
        }
        flip = !flip;
    }
    const double fig_us = paired::median(fig.wall) / 1e3, base_us = paired::median(base.wall) / 1e3;
    state.counters["fig_us"] = fig_us;
    state.counters["base_us"] = base_us;
    state.counters["ratio"] = fig_us / base_us;
    state.counters["cpu_ratio"] = paired::median(fig.cpu) / paired::median(base.cpu);
    state.counters["stale_marked"] = stale_rows > 0 ? 1 : 0;
    g->panel->take_image(g->image_a);
    g->outage->take_image(g->image_a);
}

// The usual pass with staleness marking on (the panel has been through outages and watches for
// the next), beside the same pass on a panel that never had one.
void BM_ValuePassStalenessOn(benchmark::State &state)
{
    g->outage->take_image({});
    g->outage->take_image({});
    g->outage->take_image(g->image_a);
    bool flip_outage = false, flip_plain = false;
    paired::run(
        state,
        [&] {
            g->outage->take_image(flip_outage ? g->image_b : g->image_a);
            flip_outage = !flip_outage;
        },
        [&] {
            g->panel->take_image(flip_plain ? g->image_b : g->image_a);
            flip_plain = !flip_plain;
        });
    g->panel->take_image(g->image_a);
    g->outage->take_image(g->image_a);
}

// CPython's pickle.loads of the description, best of several rounds, in microseconds.
double python_loads_us(const QByteArray &pickle)
{
    const QString program = QStringLiteral(
        "import pickle, sys, timeit\n"
        "data = sys.stdin.buffer.read()\n"
        "n = 200\n"
        "print(min(timeit.repeat(lambda: pickle.loads(data), number=n, repeat=7)) / n * 1e6)\n");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), program});
    python.write(pickle);
    python.closeWriteChannel();
    python.waitForFinished(120000);
    return python.readAllStandardOutput().trimmed().toDouble();
}

// Ours into the map, beside CPython's pickle.loads measured before and after (the better of the
// two, as timeit reports the best round).
void BM_DecodeDescription(benchmark::State &state)
{
    const double python_before = python_loads_us(g->description);
    std::vector<double> ours;
    for (auto _ : state) {
        const double start = paired::wall_ns();
        IoDescriptionMap map = IoDescriptionMap::from_pickle(g->description);
        benchmark::DoNotOptimize(map);
        ours.push_back((paired::wall_ns() - start) / 1e3);
    }
    const double python_us = std::min(python_before, python_loads_us(g->description));
    const double ours_us = *std::min_element(ours.begin(), ours.end());
    state.counters["best_us"] = ours_us;
    state.counters["python_loads_us"] = python_us;
    state.counters["ratio"] = python_us > 0 ? ours_us / python_us : 0;
    state.SetBytesProcessed(state.iterations() * g->description.size());
}

// Baseline: the base64 text the description arrives in, decoded.
void BM_Base64DecodeDescription(benchmark::State &state)
{
    const QByteArray text = g->description.toBase64();
    for (auto _ : state) {
        QByteArray bytes = QByteArray::fromBase64(text);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() * g->description.size());
}

// Baseline: one plain pass over the description's bytes.
void BM_ScanDescription(benchmark::State &state)
{
    for (auto _ : state) {
        const auto *p = reinterpret_cast<const unsigned char *>(g->description.constData());
        unsigned sum = std::accumulate(p, p + g->description.size(), 0u);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * g->description.size());
}

// 2000 entries of nine members over 20 devices, in the shape the service sends.
QByteArray python_description()
{
    const QString program = QStringLiteral(
        "import pickle, sys\n"
        "sizes = (1, 2, 1, 2, 1, 4, 8)\n"
        "table = {}\n"
        "for d in range(20):\n"
        "    table[100 + d] = [['dev%d_io%d' % (d, i), 1 if i < 16 else sizes[i % 7], (d * 100 + i) * 2 % 4000,\n"
        "                      'IO %d of device %d' % (i, d), i % 8 if i < 16 else -1, 'little', i % 3 == 0,\n"
        "                      'ignored', ['di_reset'] if i == 20 else []] for i in range(100)]\n"
        "sys.stdout.buffer.write(pickle.dumps(table))\n");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), program});
    python.waitForFinished(30000);
    return python.readAllStandardOutput();
}

}  // namespace

BENCHMARK(BM_ValuePassNoChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValuePassAllChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValuePassFiltered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValuePassHexadecimal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValuePassTrend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValuePassStalenessOn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValuePassAfterOutage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeWithoutWidgets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDescription)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Base64DecodeDescription)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanDescription)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    MessageBoxes::set_answerer([](MessageBoxes::Kind, const QString &, const QString &text) {
        qWarning("unexpected message box: %s", qUtf8Printable(text));
        return QMessageBox::Ok;
    });

    Emulator emulator;
    if (!emulator.start())
        return 1;
    emulator.control(QStringLiteral("set_big_layout"), {DEVICES, IOS_PER_DEVICE});
    ConnectionManager manager;
    set_cm(&manager);
    if (!manager.kelmond_connect(emulator.tcp_record()))
        return 1;

    auto panel = std::make_unique<DebugControl>();
    if (!panel->reload_devices())
        return 1;
    Fixture fixture;
    fixture.entries = all_entries(IoDescriptionMap::from_pickle(manager.call_remote_function(QStringLiteral("ps_inps")).toByteArray()),
                                  IoDescriptionMap::from_pickle(manager.call_remote_function(QStringLiteral("ps_outs")).toByteArray()));
    fixture.image_a = QByteArray(PROCESS_IMAGE_SIZE, '*');
    fixture.image_b = QByteArray(PROCESS_IMAGE_SIZE, 'U');
    fixture.description = python_description();
    if (fixture.entries.size() != DEVICES * IOS_PER_DEVICE
        || IoDescriptionMap::from_pickle(fixture.description).positions().size() != DEVICES)
        return 1;

    // Automatic refresh as the user sees it, but without the reader thread: the benchmark hands
    // the images in itself. Checking the box while not connected starts no thread.
    auto filtered = std::make_unique<DebugControl>();
    if (!filtered->reload_devices())
        return 1;
    std::unique_ptr<DebugControl> hex = hex_panel(manager, fixture.entries);
    if (!hex)
        return 1;
    g_hex = hex.get();
    auto traced = std::make_unique<DebugControl>();
    if (!traced->reload_devices())
        return 1;
    auto outage = std::make_unique<DebugControl>();
    if (!outage->reload_devices())
        return 1;
    // 16 traces of the first device: bits and integers of 1, 2 and 4 bytes.
    for (int i = 0; i < 8; ++i)
        if (!traced->add_to_trend(100, QStringLiteral("big_0_in_bit%1").arg(i))
            || !traced->add_to_trend(100, QStringLiteral("big_0_in_%1").arg(i < 6 ? i : i + 1)))
            return 1;
    traced->trend_window()->resize(1200, 700);
    manager.kelmond_disconnect();
    panel->findChild<QCheckBox *>(QStringLiteral("cbx_refresh"))->setChecked(true);
    filtered->findChild<QCheckBox *>(QStringLiteral("cbx_refresh"))->setChecked(true);
    hex->findChild<QCheckBox *>(QStringLiteral("cbx_refresh"))->setChecked(true);
    // Half the rows match the name; "changed only" re-checks every row on every pass.
    filtered->findChild<QLineEdit *>(QStringLiteral("le_filter"))->setText(QStringLiteral("/[02468]$"));
    filtered->findChild<QCheckBox *>(QStringLiteral("cbx_changed_only"))->setChecked(true);
    traced->findChild<QCheckBox *>(QStringLiteral("cbx_refresh"))->setChecked(true);
    traced->findChild<QLineEdit *>(QStringLiteral("le_filter"))->setText(QStringLiteral("/[02468]$"));
    traced->findChild<QCheckBox *>(QStringLiteral("cbx_changed_only"))->setChecked(true);
    fixture.panel = panel.get();
    fixture.filtered = filtered.get();
    fixture.traced = traced.get();
    outage->findChild<QCheckBox *>(QStringLiteral("cbx_refresh"))->setChecked(true);
    fixture.outage = outage.get();
    g = &fixture;

    // Paired figures: interleaved in random order over repetitions, unless asked otherwise.
    std::vector<char *> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char repetitions[] = "--benchmark_repetitions=6";
    char aggregates[] = "--benchmark_report_aggregates_only=true";
    bool given = false;
    for (int i = 1; i < argc; ++i)
        given = given || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0
                || std::strncmp(argv[i], "--benchmark_enable_random_interleaving", 38) == 0;
    if (!given)
        args.insert(args.begin() + 1, {interleave, repetitions, aggregates});
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    panel.reset();
    filtered.reset();
    hex.reset();
    traced.reset();
    outage.reset();
    set_cm(nullptr);
    return 0;
}
