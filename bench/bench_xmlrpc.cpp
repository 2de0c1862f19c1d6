// XML-RPC costs, each figure paired with its baseline in random order (see paired.h):
// - a guarded call that fetches the 4096-byte process image, beside a bare libcurl POST of the
//   same request that does not decode the answer, over the Unix socket and over TCP; the CPU
//   ratio is our client's own cost, which the emulator's time hides in the wall ratio (the
//   same call through the SSH tunnel is measured in bench_tunnel);
// - decoding the emulator's answer, beside a plain base64 decode of the same bytes.
#include "connection/ConnectionManager.h"
#include "connection/XmlRpcCodec.h"
#include "paired.h"
#include "support/Emulator.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <memory>

namespace {

Emulator *g_emulator = nullptr;

const QString GET_PROCIMG = QStringLiteral("get_procimg");

// One kept-alive libcurl handle that posts the request of get_procimg as it stands.
class BarePost final {
public:
    explicit BarePost(bool unix_socket)
        : body_(xmlrpc::encode_request(GET_PROCIMG, {})),
          url_(unix_socket ? QByteArray("http://localhost/RPC2")
                           : "http://127.0.0.1:" + QByteArray::number(g_emulator->tcp_port()) + "/RPC2"),
          socket_path_(QFile::encodeName(g_emulator->unix_path())), curl_(curl_easy_init())
    {
        headers_ = curl_slist_append(nullptr, "Content-Type: text/xml");
        headers_ = curl_slist_append(headers_, "Expect:");
        curl_easy_setopt(curl_, CURLOPT_URL, url_.constData());
        if (unix_socket)
            curl_easy_setopt(curl_, CURLOPT_UNIX_SOCKET_PATH, socket_path_.constData());
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body_.constData());
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body_.size()));
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &BarePost::on_data);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    }
    ~BarePost()
    {
        curl_slist_free_all(headers_);
        curl_easy_cleanup(curl_);
    }
    BarePost(const BarePost &) = delete;
    BarePost &operator=(const BarePost &) = delete;

    // Returns false when the exchange failed. The answer is kept only when asked for.
    bool post(bool keep = false)
    {
        keep_ = keep;
        answer_.clear();
        return curl_easy_perform(curl_) == CURLE_OK;
    }
    const QByteArray &answer() const { return answer_; }

private:
    static size_t on_data(char *data, size_t size, size_t count, void *self)
    {
        auto *post = static_cast<BarePost *>(self);
        if (post->keep_)
            post->answer_.append(data, static_cast<int>(size * count));
        return size * count;
    }

    QByteArray body_, url_, socket_path_;
    CURL *curl_;
    curl_slist *headers_ = nullptr;
    bool keep_ = false;
    QByteArray answer_;
};

std::unique_ptr<ConnectionManager> connected_manager(bool unix_socket)
{
    auto manager = std::make_unique<ConnectionManager>();
    if (!manager->kelmond_connect(unix_socket ? g_emulator->unix_record() : g_emulator->tcp_record()))
        return nullptr;
    return manager;
}

// A guarded call of get_procimg; flags a wrong answer.
auto guarded_call(benchmark::State &state, ConnectionManager &manager)
{
    return [&state, &manager] {
        const QVariant image = manager.call_remote_function(GET_PROCIMG);
        if (image.toByteArray().size() != 4096)
            state.SkipWithError("wrong answer");
        benchmark::DoNotOptimize(image);
    };
}

void BM_GuardedCall_vs_BarePost(benchmark::State &state)
{
    const bool unix_socket = state.range(0) != 0;
    auto manager = connected_manager(unix_socket);
    if (!manager) {
        state.SkipWithError("cannot connect to the emulator");
        return;
    }
    BarePost bare(unix_socket);
    paired::run(state, guarded_call(state, *manager), [&] {
        if (!bare.post())
            state.SkipWithError("POST failed");
    });
    manager->kelmond_disconnect();
}

void BM_Decode_vs_Base64(benchmark::State &state)
{
    // The emulator's own answer, with the line breaks that Python puts into base64.
    BarePost bare(true);
    if (!bare.post(true)) {
        state.SkipWithError("POST failed");
        return;
    }
    const QByteArray answer = bare.answer();
    const int from = answer.indexOf("<base64>") + 8;
    const QByteArray text = answer.mid(from, answer.indexOf("</base64>") - from);
    paired::run(
        state,
        [&] {
            QVariant value = xmlrpc::decode_response(answer);
            benchmark::DoNotOptimize(value);
        },
        [&] {
            QByteArray bytes = QByteArray::fromBase64(text);
            benchmark::DoNotOptimize(bytes);
        });
    state.counters["answer_bytes"] = answer.size();
}

}  // namespace

BENCHMARK(BM_GuardedCall_vs_BarePost)->ArgName("unix")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decode_vs_Base64)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    Emulator emulator;
    if (!emulator.start())
        return 1;
    g_emulator = &emulator;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
