// XML-RPC costs: a guarded call that fetches a 4096-byte base64 value, beside a bare libcurl
// POST of the same request that does not decode the answer; and decoding such an answer,
// beside a memcpy of the same bytes.
#include "connection/ConnectionManager.h"
#include "connection/XmlRpcCodec.h"
#include "support/Emulator.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstring>

namespace {

Emulator *g_emulator = nullptr;

OrvoSettings record(bool unix_socket)
{
    return unix_socket ? g_emulator->unix_record() : g_emulator->tcp_record();
}

void BM_GuardedCall(benchmark::State &state)
{
    ConnectionManager manager;
    if (!manager.kelmond_connect(record(state.range(0) != 0))) {
        state.SkipWithError("cannot connect to the emulator");
        return;
    }
    for (auto _ : state) {
        QVariant image = manager.call_remote_function(QStringLiteral("get_procimg"));
        if (image.toByteArray().size() != 4096)
            state.SkipWithError("wrong answer");
        benchmark::DoNotOptimize(image);
    }
    manager.kelmond_disconnect();
}

size_t discard(char *, size_t size, size_t count, void *) { return size * count; }

// The baseline: the same request over one kept-alive libcurl handle, the answer thrown away.
void BM_BareCurlPost(benchmark::State &state)
{
    const bool unix_socket = state.range(0) != 0;
    const QByteArray body = xmlrpc::encode_request(QStringLiteral("get_procimg"), {});
    const QByteArray url = unix_socket ? QByteArray("http://localhost/RPC2")
                                       : QByteArray("http://127.0.0.1:") + QByteArray::number(g_emulator->tcp_port()) + "/RPC2";
    const QByteArray socket_path = g_emulator->unix_path().toLocal8Bit();
    CURL *curl = curl_easy_init();
    curl_slist *headers = curl_slist_append(nullptr, "Content-Type: text/xml");
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    if (unix_socket)
        curl_easy_setopt(curl, CURLOPT_UNIX_SOCKET_PATH, socket_path.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    for (auto _ : state) {
        if (curl_easy_perform(curl) != CURLE_OK)
            state.SkipWithError("POST failed");
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
}

QByteArray image_response()
{
    QByteArray image(4096, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(i * 7);
    return xmlrpc::encode_response(image);
}

void BM_DecodeBase64Response(benchmark::State &state)
{
    const QByteArray body = image_response();
    for (auto _ : state) {
        QVariant value = xmlrpc::decode_response(body);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * body.size());
}

void BM_Memcpy4096(benchmark::State &state)
{
    const QByteArray body = image_response();
    QByteArray target(body.size(), '\0');
    for (auto _ : state) {
        std::memcpy(target.data(), body.constData(), static_cast<size_t>(body.size()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * body.size());
}

}  // namespace

BENCHMARK(BM_GuardedCall)->ArgName("unix")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareCurlPost)->ArgName("unix")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeBase64Response)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy4096)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    Emulator emulator;
    if (!emulator.start())
        return 1;
    g_emulator = &emulator;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
