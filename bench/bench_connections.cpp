// The connections area with real widgets, offscreen:
// - the saved-connections editor loading and saving a tree of 1000 connections in 50 folders,
//   each beside reading or writing the same keys of 1000 entries with a bare QSettings;
// - 500 announcements arriving at the discovery dialog in one burst of queued signals: the
//   GUI thread handles them in one pass, so that pass is the longest stall the user feels. Beside
//   it, the same 500 queued calls to a slot that does nothing;
// - 20,000 distinct announcements beside 2,000: the time per row must not grow with the rows
//   already shown (per_row_ratio: the time of one row of the large burst over one of the small).
#include "connection/SettingsStore.h"
#include "connections/AvahiSearch.h"
#include "connections/OrvoPlcList.h"

#include <QApplication>
#include <QTableWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "paired.h"

#include <chrono>
#include <random>

namespace {

constexpr int CONNECTIONS = 1000;
constexpr int FOLDERS = 50;
constexpr int ANNOUNCEMENTS = 500;

const QStringList KEYS{"internal_id",      "name",          "folder",           "address",         "port",
                       "timeout",          "ssh_use_tunnel", "ssh_port",        "ssh_user",        "ssh_saved_password",
                       "last_dir_upload",  "last_file_upload", "last_dir_lumexa", "last_dir_kavrin", "last_dir_selected",
                       "last_lumexa_file", "last_tar_file",  "last_zip_file",    "watch_files",     "watch_path",
                       "debug_geos"};

QList<OrvoSettings> records()
{
    QList<OrvoSettings> list;
    for (int i = 0; i < CONNECTIONS; ++i) {
        OrvoSettings r;
        r.name = QStringLiteral("plc%1").arg(i);
        // Folders interleave in the store, so that loading has to gather them.
        r.folder = QStringLiteral("Hall %1").arg(i % FOLDERS);
        r.address = QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250);
        r.watch_files = QStringList{QStringLiteral("/home/user/a.py"), QStringLiteral("/home/user/b.py")};
        r.debug_geos.insert(31, QByteArray(66, 'g'));
        list.append(r);
    }
    return list;
}

// The same keys, with a bare QSettings on a file of its own.
struct Bare {
    QSettings s{QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("bench"), QStringLiteral("baseline")};
    QList<QVariantMap> entries;

    Bare()
    {
        SettingsStore &store = settings();
        store.locked([&](QSettings &from) {
            const int n = from.beginReadArray(QStringLiteral("connections"));
            for (int i = 0; i < n; ++i) {
                from.setArrayIndex(i);
                QVariantMap entry;
                for (const QString &key : KEYS)
                    entry.insert(key, from.value(key));
                entries.append(entry);
            }
            from.endArray();
        });
        write();
    }
    void write()
    {
        s.remove(QStringLiteral("connections"));
        s.beginWriteArray(QStringLiteral("connections"), entries.size());
        for (int i = 0; i < entries.size(); ++i) {
            s.setArrayIndex(i);
            for (auto it = entries[i].cbegin(); it != entries[i].cend(); ++it)
                s.setValue(it.key(), it.value());
        }
        s.endArray();
        s.sync();
    }
    int read()
    {
        int found = 0;
        const int n = s.beginReadArray(QStringLiteral("connections"));
        for (int i = 0; i < n; ++i) {
            s.setArrayIndex(i);
            for (const QString &key : KEYS)
                found += s.value(key).isValid();
        }
        s.endArray();
        return found;
    }
};

void BM_EditorLoad(benchmark::State &state)
{
    OrvoPlcList editor;
    Bare bare;
    paired::run(state, [&] { editor.load(); }, [&] { benchmark::DoNotOptimize(bare.read()); });
}

void BM_EditorSave(benchmark::State &state)
{
    OrvoPlcList editor;
    editor.load();
    Bare bare;
    paired::run(state, [&] { editor.accept(); }, [&] { bare.write(); });
}

// Announcements go to the dialog as queued calls, as the worker's signals do.
void post_burst(AvahiSearch &dialog, int count)
{
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("orvo%1._kelmond._tcp.local.").arg(i);
        const QString server = QStringLiteral("orvo%1.local.").arg(i);
        // Every fifth controller has a saved connection.
        const QString ip = i % 5 == 0 ? QStringLiteral("10.0.%1.%2").arg(i / 250 % 4).arg(i % 250)
                                      : QStringLiteral("192.168.%1.%2").arg(i / 250 % 256).arg(i % 250);
        QMetaObject::invokeMethod(
            &dialog, [&dialog, name, server, ip] { dialog.on_avahi_added(name, server, 55123, QStringLiteral("_kelmond._tcp.local."), ip); },
            Qt::QueuedConnection);
    }
}

void post_empty_burst(QObject &receiver, int &calls)
{
    for (int i = 0; i < ANNOUNCEMENTS; ++i)
        QMetaObject::invokeMethod(&receiver, [&calls] { ++calls; }, Qt::QueuedConnection);
}

// A dialog that gets its rows from the bursts alone.
void without_daemon(AvahiSearch &dialog)
{
    dialog.set_browser_factory([] { return std::unique_ptr<ServiceBrowser>(); });
}

void BM_AnnouncementBurst(benchmark::State &state)
{
    AvahiSearch dialog;
    without_daemon(dialog);
    QObject receiver;
    int calls = 0;
    double longest_ms = 0;
    std::vector<double> stalls, bases, stall_cpus;
    for (auto _ : state) {
        state.PauseTiming();
        dialog._restart_search();
        QCoreApplication::processEvents();
        post_burst(dialog, ANNOUNCEMENTS);
        state.ResumeTiming();
        const double c0 = paired::thread_cpu_ns();
        const double t0 = paired::wall_ns();
        QCoreApplication::processEvents();
        const double t1 = paired::wall_ns();
        stall_cpus.push_back((paired::thread_cpu_ns() - c0) / 1e6);
        post_empty_burst(receiver, calls);
        QCoreApplication::processEvents();
        const double t2 = paired::wall_ns();
        stalls.push_back((t1 - t0) / 1e6);
        bases.push_back((t2 - t1) / 1e6);
        longest_ms = std::max(longest_ms, (t1 - t0) / 1e6);
    }
    const double stall = paired::median(stalls), base = paired::median(bases);
    state.counters["stall_ms"] = stall;
    state.counters["stall_cpu_ms"] = paired::median(stall_cpus);
    state.counters["longest_stall_ms"] = longest_ms;
    state.counters["base_ms"] = base;
    state.counters["ratio"] = base > 0 ? stall / base : 0;
}

// 20,000 distinct controllers announced in one burst beside 2,000, alternating in random order:
// the GUI thread's time for a row must not grow with the rows already there. per_row_ratio is 1
// for linear growth; ratio, of the whole bursts, is then 10.
void BM_AnnouncementScaling(benchmark::State &state)
{
    constexpr int SMALL = 2000, LARGE = 20000;
    AvahiSearch dialog;
    without_daemon(dialog);
    std::mt19937 order(20261217u);
    std::vector<double> large_ms, small_ms, large_cpu_ms, small_cpu_ms;
    auto burst = [&](int count, std::vector<double> &wall, std::vector<double> &cpu) {
        dialog._restart_search();
        QCoreApplication::processEvents();
        post_burst(dialog, count);
        const double c0 = paired::thread_cpu_ns();
        const double t0 = paired::wall_ns();
        QCoreApplication::processEvents();
        wall.push_back((paired::wall_ns() - t0) / 1e6);
        cpu.push_back((paired::thread_cpu_ns() - c0) / 1e6);
        if (dialog.findChild<QTableWidget *>(QStringLiteral("tb_orvo"))->rowCount() != count)
            state.SkipWithError("not every announcement became a row");
    };
    for (auto _ : state) {
        if (order() & 1u) {
            burst(LARGE, large_ms, large_cpu_ms);
            burst(SMALL, small_ms, small_cpu_ms);
        } else {
            burst(SMALL, small_ms, small_cpu_ms);
            burst(LARGE, large_ms, large_cpu_ms);
        }
    }
    const double large = paired::median(large_ms), small = paired::median(small_ms);
    const double large_cpu = paired::median(large_cpu_ms), small_cpu = paired::median(small_cpu_ms);
    state.counters["ms_20000"] = large;
    state.counters["ms_2000"] = small;
    state.counters["ratio"] = small > 0 ? large / small : 0;
    state.counters["per_row_ratio"] = small > 0 ? (large / LARGE) / (small / SMALL) : 0;
    state.counters["cpu_ms_20000"] = large_cpu;
    state.counters["cpu_ms_2000"] = small_cpu;
    state.counters["cpu_ratio"] = small_cpu > 0 ? large_cpu / small_cpu : 0;
    state.counters["cpu_per_row_ratio"] = small_cpu > 0 ? (large_cpu / LARGE) / (small_cpu / SMALL) : 0;
}

}  // namespace

BENCHMARK(BM_EditorLoad)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_EditorSave)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_AnnouncementBurst)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_AnnouncementScaling)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);
    QList<OrvoSettings> list = records();
    replace_all_orvo_settings(list, settings());
    settings().sync();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
