// The MQTT view's client with a fleet of 1,000 controllers × 50 IOs publishing once a second
// (50,000 messages/s, by a C publisher on libmosquitto in a process of its own) through a real
// Mosquitto on loopback, beside a bare libmosquitto client that only stores the latest payload
// per topic. Runs alternate in random order. Figures:
//   ours_cpu_s, bare_cpu_s, cpu_ratio   CPU of this process during one run (all its threads)
//   ours_rate, bare_rate                 messages received per second
//   lag_p99_ms, bare_lag_p99_ms          send to the view hearing of it (bare: to stored), 99th percentile
//   stall_max_ms, bare_stall_max_ms      the GUI thread's longest lateness of a 10 ms timer (ours: the
//                                        model shown in a tree view, three controllers open)
//   stall_max_cpu_ms                     the GUI thread's own CPU time in that longest gap
//   batch_max_ms                         the longest the GUI thread spent on one slice of a batch, or
//                                        on telling the view of a batch
//   rss_mb, topics                       resident memory after the runs, topics kept
// (BENCH_MQTT_STALLS=1 lists every lateness over 10 ms, and every batch over 10 ms, with when it
// came in its run)
#include "paired.h"
#include "mqtt/MqttSession.h"
#include "mqtt/MqttTreeModel.h"
#include "support/MqttBroker.h"

#include <benchmark/benchmark.h>
#include <mosquitto.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <QTreeView>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>

namespace {

constexpr int CONTROLLERS = 1000;
constexpr int IOS = 50;
constexpr int RUN_S = 5;
constexpr int ROUNDS = 2;

std::int64_t realtime_ns()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double process_cpu_s()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double rss_mb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

std::string topic_of(int controller, int io)
{
    char topic[64];
    std::snprintf(topic, sizeof topic, "fleet/c%04d/io/io%02d", controller, io);
    return topic;
}

// The publisher process: for each line "run SECONDS" on stdin, every 10 ms a hundredth of all
// topics, the payload its send time; then "done" on stdout. It is started once, before the runs:
// starting a process forks this one, and every page the runs then write would fault once.
int run_publisher(int port, const char *user, const char *password)
{
    mosquitto_lib_init();
    mosquitto *mosq = mosquitto_new(nullptr, true, nullptr);
    mosquitto_username_pw_set(mosq, user, password);
    mosquitto_int_option(mosq, MOSQ_OPT_SEND_MAXIMUM, 65535);
    if (mosquitto_connect(mosq, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS)
        return 1;
    mosquitto_loop_start(mosq);
    std::vector<std::string> topics;
    for (int c = 0; c < CONTROLLERS; ++c)
        for (int i = 0; i < IOS; ++i)
            topics.push_back(topic_of(c, i));
    const std::size_t per_tick = topics.size() / 100;
    std::size_t at = 0;
    int seconds = 0;
    while (std::scanf(" run %d", &seconds) == 1) {
        timespec next{};
        clock_gettime(CLOCK_MONOTONIC, &next);
        for (int tick = 0; tick < seconds * 100; ++tick) {
            for (std::size_t k = 0; k < per_tick; ++k, at = (at + 1) % topics.size()) {
                const std::string payload = std::to_string(realtime_ns());
                mosquitto_publish(mosq, nullptr, topics[at].c_str(), static_cast<int>(payload.size()), payload.data(), 0, false);
            }
            next.tv_nsec += 10000000;
            if (next.tv_nsec >= 1000000000) {
                next.tv_nsec -= 1000000000;
                ++next.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }
        std::printf("done\n");
        std::fflush(stdout);
    }
    mosquitto_disconnect(mosq);
    mosquitto_loop_stop(mosq, false);
    mosquitto_destroy(mosq);
    return 0;
}

struct Run {
    double cpu_s = 0;
    double rate = 0;
    std::vector<double> lags_ms;  // send to stored (bare) or shown (ours)
    double stall_ms = 0;          // longest lateness of a 10 ms timer on the main thread
    double stall_cpu_ms = 0;      // the main thread's own CPU time in that gap
    double batch_ms = 0;          // longest time the main thread spent on one batch (ours)
};

bool list_stalls()
{
    static const bool list = qEnvironmentVariableIsSet("BENCH_MQTT_STALLS");
    return list;
}

// Measures how late a 10 ms timer on the main thread fires while it lives, and the thread's own
// CPU time in the longest gap (the rest of it the thread waited for a core).
class StallProbe {
public:
    StallProbe(double &worst, double &worst_cpu)
        : worst_(worst), worst_cpu_(worst_cpu)
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const double late = static_cast<double>(tick_.nsecsElapsed()) / 1e6 - 10.0;
            const double cpu = (paired::thread_cpu_ns() - tick_cpu_ns_) / 1e6;
            if (list_stalls() && late > 10)
                std::fprintf(stderr, "late %.1f ms (own CPU %.1f ms) at %lld ms\n", late, cpu,
                             static_cast<long long>(since_.elapsed()));
            if (late > worst_) {
                worst_ = late;
                worst_cpu_ = cpu;
            }
            tick_.restart();
            tick_cpu_ns_ = paired::thread_cpu_ns();
        });
        tick_.start();
        tick_cpu_ns_ = paired::thread_cpu_ns();
        since_.start();
        timer_.start();
    }

private:
    double &worst_;
    double &worst_cpu_;
    QElapsedTimer tick_;
    double tick_cpu_ns_ = 0;
    QElapsedTimer since_;
    QTimer timer_;
};

MqttBroker *broker = nullptr;

QProcess *publisher = nullptr;

// Has the publisher publish for `seconds` while the probe measures the GUI thread.
void publish_for(int seconds, double &stall_ms, double &stall_cpu_ms)
{
    StallProbe probe(stall_ms, stall_cpu_ms);
    publisher->write(QByteArray("run ") + QByteArray::number(seconds) + '\n');
    QElapsedTimer timer;
    timer.start();
    while (!publisher->canReadLine() && publisher->state() == QProcess::Running && timer.elapsed() < (seconds + 30) * 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        publisher->waitForReadyRead(1);  // rather than spin
    }
    publisher->readAll();
    QElapsedTimer drain;  // what is still on its way
    drain.start();
    while (drain.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A bare client on the same library: receives and stores the latest payload per topic.
Run bare_run()
{
    struct Store {
        std::mutex mutex;
        std::unordered_map<std::string, std::string> latest;
        std::vector<double> lags_ms;
        std::atomic<std::uint64_t> count{0};
    } store;
    mosquitto *mosq = mosquitto_new(nullptr, true, &store);
    mosquitto_username_pw_set(mosq, broker->user().toUtf8().constData(), broker->password().toUtf8().constData());
    mosquitto_message_callback_set(mosq, [](mosquitto *, void *user, const mosquitto_message *message) {
        auto *s = static_cast<Store *>(user);
        std::lock_guard<std::mutex> lock(s->mutex);
        std::string &latest = s->latest[message->topic];
        latest.assign(static_cast<const char *>(message->payload), static_cast<std::size_t>(message->payloadlen));
        s->lags_ms.push_back(static_cast<double>(realtime_ns() - std::stoll(latest)) / 1e6);
        s->count.fetch_add(1, std::memory_order_relaxed);
    });
    mosquitto_connect(mosq, "127.0.0.1", broker->port(), 30);
    mosquitto_subscribe(mosq, nullptr, "fleet/+/io/+", 0);
    mosquitto_subscribe(mosq, nullptr, "fleet/+/event/+", 0);
    mosquitto_loop_start(mosq);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Run run;
    const double cpu = process_cpu_s();
    QElapsedTimer wall;
    wall.start();
    publish_for(RUN_S, run.stall_ms, run.stall_cpu_ms);
    run.cpu_s = process_cpu_s() - cpu;
    run.rate = static_cast<double>(store.count) / (static_cast<double>(wall.elapsed()) / 1000.0);
    mosquitto_disconnect(mosq);
    mosquitto_loop_stop(mosq, false);
    mosquitto_destroy(mosq);
    run.lags_ms = std::move(store.lags_ms);
    return run;
}

Run ours_run()
{
    Run result;
    MqttSession session;
    MqttTreeModel model;
    QStringList bases;
    for (int c = 0; c < CONTROLLERS; ++c)
        bases << QStringLiteral("fleet/c%1").arg(c, 4, 10, QLatin1Char('0'));
    session.set_bases(bases);
    model.set_bases(session.bases());
    QTreeView view;
    view.setUniformRowHeights(true);
    view.setModel(&model);
    view.resize(1000, 700);
    view.show();
    std::vector<std::int64_t> sent_ns;  // of the values in the model that the view has not heard of
    const auto spent = [&](const QElapsedTimer &timer, const char *what) {
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        if (list_stalls() && ms > 10)
            std::fprintf(stderr, "%s %.1f ms\n", what, ms);
        result.batch_ms = std::max(result.batch_ms, ms);
    };
    QObject::connect(&session, &MqttSession::values_arrived, &model, [&](const QVector<MqttValue> &values) {
        QElapsedTimer timer;
        timer.start();
        model.apply(values, realtime_ns() / 1000000);
        for (int c = 0; c < 3; ++c)
            if (!view.isExpanded(model.index(c, 0)) && model.rowCount(model.index(c, 0)) > 0)
                view.expand(model.index(c, 0));
        for (const MqttValue &value : values)
            sent_ns.push_back(value.payload.toLongLong());
        spent(timer, "slice");
    });
    // The view hears of a batch once, after its last slice: the values are shown from then on.
    QObject::connect(&session, &MqttSession::batch_handed_on, &model, [&] {
        QElapsedTimer timer;
        timer.start();
        model.flush_changes();
        const std::int64_t now = realtime_ns();
        for (const std::int64_t sent : sent_ns)
            result.lags_ms.push_back(static_cast<double>(now - sent) / 1e6);
        sent_ns.clear();
        spent(timer, "flush");
    });
    MqttBrokerSettings settings;
    settings.port = broker->port();
    settings.user = broker->user().toStdString();
    settings.password = broker->password().toStdString();
    session.open(settings);
    QElapsedTimer wait;
    wait.start();
    while (session.status().state != MqttClient::State::Connected && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    const double cpu = process_cpu_s();
    const std::uint64_t received = session.received();
    QElapsedTimer wall;
    wall.start();
    publish_for(RUN_S, result.stall_ms, result.stall_cpu_ms);
    result.cpu_s = process_cpu_s() - cpu;
    result.rate = static_cast<double>(session.received() - received) / (static_cast<double>(wall.elapsed()) / 1000.0);
    session.close();
    return result;
}

void BM_MqttFleet(benchmark::State &state)
{
    std::mt19937 random(std::random_device{}());
    std::vector<double> ours_cpu, bare_cpu, ours_rate, bare_rate, lags, bare_lags, stalls, stall_cpus, bare_stalls, batches;
    for (auto _ : state) {
        for (int round = 0; round < ROUNDS; ++round) {
            const bool ours_first = random() % 2 == 0;
            for (int k = 0; k < 2; ++k) {
                if ((k == 0) == ours_first) {
                    const Run run = ours_run();
                    ours_cpu.push_back(run.cpu_s);
                    ours_rate.push_back(run.rate);
                    lags.insert(lags.end(), run.lags_ms.begin(), run.lags_ms.end());
                    stalls.push_back(run.stall_ms);
                    stall_cpus.push_back(run.stall_cpu_ms);
                    batches.push_back(run.batch_ms);
                } else {
                    const Run run = bare_run();
                    bare_cpu.push_back(run.cpu_s);
                    bare_rate.push_back(run.rate);
                    bare_lags.insert(bare_lags.end(), run.lags_ms.begin(), run.lags_ms.end());
                    bare_stalls.push_back(run.stall_ms);
                }
            }
        }
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    auto p99 = [](std::vector<double> &v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? -1.0 : v[static_cast<std::size_t>(0.99 * static_cast<double>(v.size() - 1))];
    };
    state.counters["ours_cpu_s"] = median(ours_cpu);
    state.counters["bare_cpu_s"] = median(bare_cpu);
    state.counters["cpu_ratio"] = median(ours_cpu) / std::max(1e-9, median(bare_cpu));
    state.counters["ours_rate"] = median(ours_rate);
    state.counters["bare_rate"] = median(bare_rate);
    state.counters["lag_p99_ms"] = p99(lags);
    state.counters["bare_lag_p99_ms"] = p99(bare_lags);
    const auto worst = std::max_element(stalls.begin(), stalls.end());
    state.counters["stall_max_ms"] = *worst;
    state.counters["stall_max_cpu_ms"] = stall_cpus[static_cast<std::size_t>(worst - stalls.begin())];
    state.counters["batch_max_ms"] = *std::max_element(batches.begin(), batches.end());
    state.counters["bare_stall_max_ms"] = *std::max_element(bare_stalls.begin(), bare_stalls.end());
    state.counters["rss_mb"] = rss_mb();
    state.counters["topics"] = CONTROLLERS * IOS;
}
BENCHMARK(BM_MqttFleet)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--publisher") == 0)
        return run_publisher(std::atoi(argv[2]), argv[3], argv[4]);
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    MqttBroker own_broker;
    if (!own_broker.start()) {
        std::fprintf(stderr, "bench_mqtt: cannot start Mosquitto (mosquitto is in scripts/packages.txt)\n");
        return 1;
    }
    broker = &own_broker;
    QProcess own_publisher;
    own_publisher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    own_publisher.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--publisher"), QString::number(broker->port()), broker->user(), broker->password()});
    if (!own_publisher.waitForStarted()) {
        std::fprintf(stderr, "bench_mqtt: cannot start the publisher\n");
        return 1;
    }
    publisher = &own_publisher;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    own_publisher.closeWriteChannel();
    own_publisher.waitForFinished(10000);
    return 0;
}
