// A fleet of 500 emulated controllers:
//   BM_cli_status        pellicon-cli status of all 500 (a process of its own, fresh connections)
//                        beside a bare libcurl multi loop that sends the same 500 requests on
//                        fresh connections and waits for every answer.
//   BM_poll_round        one polling round of the overview's poller (connections kept between
//                        rounds) beside a bare multi loop on kept easy handles; CPU of the
//                        measuring thread is the figure that counts here.
//   BM_overview_window   the overview window shown for 10 s (5 rounds at 2 s) over the 500: CPU of
//                        the whole process beside 5 bare rounds on another thread for the same
//                        10 s, the GUI thread's longest stall while polling (a 2 ms timer's largest
//                        lateness, the table sorted by round trip) beside the same timer's during
//                        the bare rounds, the time to show the window, and the resident memory the
//                        window added.
// Both pairs alternate in random order (paired.h); ratio = figure / baseline.
#include "paired.h"

#include "support/EmulatorFleet.h"

#include "connection/HttpTransport.h"
#include "fleet/FleetPoller.h"

#include "connection/SettingsStore.h"
#include "overview/FleetOverview.h"
#include "overview/FleetTableModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTimer>

#include <sys/resource.h>
#include <QProcess>
#include <QTemporaryDir>

#include <curl/curl.h>

#include <cstdio>
#include <thread>
#include <memory>
#include <vector>

namespace {

constexpr int CONTROLLERS = 500;

EmulatorFleet &fleet()
{
    static EmulatorFleet *f = [] {
        auto *made = new EmulatorFleet;
        if (!made->start(CONTROLLERS))
            std::fprintf(stderr, "the emulator fleet did not start\n");
        return made;
    }();
    return *f;
}

QList<OrvoSettings> records()
{
    QList<OrvoSettings> list;
    for (int n = 0; n < fleet().count(); ++n)
        list.append(fleet().record(n, QStringLiteral("Hall %1").arg(n / 50), 5));
    return list;
}

size_t keep_answer(char *data, size_t size, size_t count, void *answer)
{
    static_cast<std::string *>(answer)->append(data, size * count);
    return size * count;
}

// The bare loop: one easy handle per controller, all on one multi handle, each POSTing `body`.
class BareMulti {
public:
    explicit BareMulti(const QByteArray &body) : body_(body), multi_(curl_multi_init())
    {
        headers_ = curl_slist_append(nullptr, "Content-Type: text/xml");
        for (int n = 0; n < fleet().count(); ++n) {
            CURL *easy = curl_easy_init();
            urls_.push_back(QStringLiteral("http://127.0.0.1:%1/RPC2").arg(fleet().tcp_port(n)).toStdString());
            curl_easy_setopt(easy, CURLOPT_URL, urls_.back().c_str());
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers_);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body_.constData());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, long(body_.size()));
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, keep_answer);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answers_[n]);
            curl_easy_setopt(easy, CURLOPT_TIMEOUT, 10L);
            easies_.push_back(easy);
        }
        curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, long(easies_.size()));
    }
    ~BareMulti()
    {
        for (CURL *easy : easies_)
            curl_easy_cleanup(easy);
        curl_multi_cleanup(multi_);
        curl_slist_free_all(headers_);
    }
    // Every request once, at most `in_flight` at a time; returns how many got no answer.
    int round(int in_flight)
    {
        int failed = 0;
        size_t next = 0;
        int running = 0;
        auto add = [&] {
            while (next < easies_.size() && running < in_flight) {
                answers_[next].clear();
                curl_multi_add_handle(multi_, easies_[next++]);
                ++running;
            }
        };
        add();
        while (running > 0) {
            int still = 0;
            curl_multi_perform(multi_, &still);
            int queued = 0;
            while (CURLMsg *m = curl_multi_info_read(multi_, &queued)) {
                if (m->msg != CURLMSG_DONE)
                    continue;
                failed += m->data.result == CURLE_OK ? 0 : 1;
                curl_multi_remove_handle(multi_, m->easy_handle);
                --running;
            }
            add();
            if (running > 0)
                curl_multi_poll(multi_, nullptr, 0, 100, nullptr);
        }
        return failed;
    }

private:
    QByteArray body_;
    CURLM *multi_;
    curl_slist *headers_ = nullptr;
    std::vector<CURL *> easies_;
    std::vector<std::string> urls_;
    std::string answers_[CONTROLLERS];
};

// The 500 as the saved connections of this process and of the pellicon-cli it runs.
void save_fleet()
{
    static bool saved = false;
    if (saved)
        return;
    static QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QList<OrvoSettings> list = records();
    replace_all_orvo_settings(list, settings());
    settings().setValue(QStringLiteral("overview/interval"), 2);
    settings().sync();
    saved = true;
}

double process_cpu_ms()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double resident_mb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

void BM_cli_status(benchmark::State &state)
{
    save_fleet();
    int cli_failures = 0;
    int bare_failures = 0;
    paired::run(
        state,
        [&] {
            QProcess cli;
            cli.start(QStringLiteral(PELLICON_CLI), {QStringLiteral("status")});
            cli.waitForFinished(120000);
            cli_failures += cli.exitCode() == 0 ? 0 : 1;
        },
        [&] {
            // Fresh handles each run: the command line, too, connects anew every time.
            BareMulti bare(FleetPoller::status_request());
            bare_failures += bare.round(FleetPoller::DEFAULT_IN_FLIGHT);
        });
    state.counters["cli_failed_runs"] = cli_failures;
    state.counters["bare_failed_calls"] = bare_failures;
}
BENCHMARK(BM_cli_status)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_poll_round(benchmark::State &state)
{
    save_fleet();
    FleetPoller poller;
    poller.set_controllers(records());
    BareMulti bare(FleetPoller::status_request());
    poller.poll();
    bare.round(FleetPoller::DEFAULT_IN_FLIGHT);  // both with their connections open
    int unanswered = 0;
    int bare_failures = 0;
    paired::run(
        state,
        [&] {
            for (const ControllerStatus &s : poller.poll())
                unanswered += s.answered() ? 0 : 1;
        },
        [&] { bare_failures += bare.round(FleetPoller::DEFAULT_IN_FLIGHT); });
    state.counters["unanswered"] = unanswered;
    state.counters["bare_failed_calls"] = bare_failures;
}
BENCHMARK(BM_poll_round)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// The largest lateness of a 2 ms timer on this thread's event loop while it runs for `seconds`.
class StallMeter {
public:
    StallMeter()
    {
        tick_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick_, &QTimer::timeout, [this] {
            if (since_.isValid()) {
                const double late = since_.nsecsElapsed() / 1e6 - 2.0;
                // BENCH_FLEET_STALLS=1 lists every lateness over 10 ms: when it happens tells whose it is.
                if (late > 10 && qEnvironmentVariableIsSet("BENCH_FLEET_STALLS"))
                    std::fprintf(stderr, "late by %.1f ms at %lld ms\n", late, static_cast<long long>(started_.elapsed()));
                worst_ms_ = std::max(worst_ms_, late);
            }
            since_.restart();
        });
    }
    double run(int seconds)
    {
        started_.start();
        tick_.start(2);
        QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
        QApplication::exec();
        tick_.stop();
        return worst_ms_;
    }

private:
    QTimer tick_;
    QElapsedTimer since_;
    QElapsedTimer started_;
    double worst_ms_ = 0;
};

void BM_overview_window(benchmark::State &state)
{
    save_fleet();
    constexpr int SECONDS = 10;
    constexpr int ROUNDS = SECONDS / 2;
    for (auto _ : state) {
        const double idle_mb = resident_mb();
        double window_stall = 0;
        double show_ms = 0;
        double window_cpu = 0;
        double added_mb = 0;
        {
            FleetOverview window;
            StallMeter meter;
            const double cpu0 = process_cpu_ms();
            QElapsedTimer showing;
            showing.start();
            window.show();
            // Sorted by round trip, as one looks for the slow ones: every round sorts again.
            window.findChild<QTableView *>(QStringLiteral("tb_overview"))->sortByColumn(FleetTableModel::ROUND_TRIP, Qt::DescendingOrder);
            // The stall counts while polling: the first showing of the window (its layout and
            // first paint of 500 rows) is a figure of its own.
            QCoreApplication::processEvents();
            show_ms = showing.nsecsElapsed() / 1e6;
            window_stall = meter.run(SECONDS);
            window_cpu = process_cpu_ms() - cpu0;
            added_mb = resident_mb() - idle_mb;
            window.hide();
        }
        // Baseline: the same rounds by a bare multi loop on another thread (fresh connections, as
        // the window's first round), while this thread's event loop does nothing but the timer.
        // On a shared machine the timer is late now and then however idle its thread is.
        double bare_cpu = 0;
        double base_stall = 0;
        {
            StallMeter meter;
            // Process CPU on both sides: each also pays for its timer and event loop.
            const double cpu0 = process_cpu_ms();
            std::thread rounds([&] {
                BareMulti bare(FleetPoller::status_request());
                for (int r = 0; r < ROUNDS; ++r) {
                    bare.round(FleetPoller::DEFAULT_IN_FLIGHT);
                    std::this_thread::sleep_for(std::chrono::milliseconds(1900));
                }
            });
            base_stall = meter.run(SECONDS);
            rounds.join();
            bare_cpu = process_cpu_ms() - cpu0;
        }
        state.counters["window_cpu_ms"] = window_cpu;
        state.counters["bare_cpu_ms"] = bare_cpu;
        state.counters["cpu_ratio"] = bare_cpu > 0 ? window_cpu / bare_cpu : 0;
        state.counters["gui_stall_ms"] = window_stall;
        state.counters["base_stall_ms"] = base_stall;
        state.counters["show_ms"] = show_ms;
        state.counters["added_rss_mb"] = added_mb;
    }
}
BENCHMARK(BM_overview_window)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    HttpTransport::global_init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fleet().stop();
    return 0;
}
