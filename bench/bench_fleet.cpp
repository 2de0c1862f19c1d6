// A fleet of 500 emulated controllers:
//   BM_cli_status        pellicon-cli status of all 500 (a process of its own, fresh connections)
//                        beside a bare libcurl multi loop that sends the same 500 requests on
//                        fresh connections and waits for every answer.
//   BM_poll_round        one polling round of the overview's poller (connections kept between
//                        rounds) beside a bare multi loop on kept easy handles; CPU of the
//                        measuring thread is the figure that counts here.
// Both pairs alternate in random order (paired.h); ratio = figure / baseline.
#include "paired.h"

#include "support/EmulatorFleet.h"

#include "connection/HttpTransport.h"
#include "fleet/FleetPoller.h"

#include "connection/SettingsStore.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <curl/curl.h>

#include <cstdio>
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

void BM_cli_status(benchmark::State &state)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    {
        SettingsStore store(QString::fromLatin1(SETTINGS_ORGANISATION), QString::fromLatin1(SETTINGS_APPLICATION));
        QList<OrvoSettings> list = records();
        replace_all_orvo_settings(list, store);
        store.sync();
    }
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

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    HttpTransport::global_init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fleet().stop();
    return 0;
}
