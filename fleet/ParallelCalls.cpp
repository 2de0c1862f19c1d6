/*
 * Runs many HTTP POSTs at once through one libcurl multi handle, on the calling thread. run adds
 * easy handles obtained from each request's transport until max_in_flight_ are running. It then
 * loops, driving the transfers, handing each finished one back to its transport with finish_post,
 * and starting more. Answers, errors, failed starts, aborted and never-started requests all go to
 * done, with the request's position as index. The multi handle lives as long as the object, so
 * connections can be reused across runs.
 */
#include "fleet/ParallelCalls.h"

#include "connection/HttpTransport.h"
#include "connection/RemoteError.h"

#include <curl/curl.h>

#include <algorithm>
#include <deque>
#include <unordered_map>

struct ParallelCalls::Multi {
    CURLM *handle = nullptr;
};

namespace {

std::shared_ptr<const RemoteError> cancelled()
{
    // Cancelling is reported as a TransportError, so callers that test for that type count a
    // cancelled call as unreachable.
    return std::make_shared<TransportError>(QStringLiteral("Cancelled"), QStringLiteral("Cancelled"));
}

}  // namespace

ParallelCalls::ParallelCalls(int max_in_flight) : multi_(std::make_unique<Multi>()), max_in_flight_(std::max(1, max_in_flight))
{
    HttpTransport::global_init();
    multi_->handle = curl_multi_init();
    if (!multi_->handle)
        throw std::bad_alloc();
}

ParallelCalls::~ParallelCalls()
{
    curl_multi_cleanup(multi_->handle);
}

void ParallelCalls::run(const QVector<Request> &requests, const Done &done, const std::atomic<bool> *cancel)
{
    using clock = std::chrono::steady_clock;
    CURLM *multi = multi_->handle;
    // Keep one connection per controller open between runs, as each transport would on its own.
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, static_cast<long>(std::max<qsizetype>(requests.size(), 16)));

    struct Running {
        int index;
        clock::time_point started;
    };
    std::unordered_map<CURL *, Running> running;
    int next = 0;

    auto report = [&](int index, QByteArray answer, std::shared_ptr<const RemoteError> error, clock::time_point started) {
        Outcome outcome;
        outcome.index = index;
        outcome.answer = std::move(answer);
        outcome.error = std::move(error);
        outcome.elapsed = std::chrono::duration_cast<std::chrono::microseconds>(clock::now() - started);
        done(outcome);
    };
    auto is_cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };

    auto start_more = [&] {
        while (next < requests.size() && int(running.size()) < max_in_flight_ && !is_cancelled()) {
            const int index = next++;
            const auto started = clock::now();
            try {
                // A failure to begin is reported at once and takes no slot, so the loop goes on
                // with the next request.
                CURL *easy = requests[index].transport->begin_post(requests[index].body);
                if (curl_multi_add_handle(multi, easy) != CURLM_OK)
                    throw TransportError(QStringLiteral("Can not start the request"), QStringLiteral("TransportError"));
                running.emplace(easy, Running{index, started});
            } catch (const RemoteError &e) {
                report(index, {}, std::shared_ptr<const RemoteError>(std::make_shared<TransportError>(e.text(), e.kind_name(), e.happened())), started);
            }
        }
    };

    start_more();
    while (!running.empty()) {
        int still_running = 0;
        curl_multi_perform(multi, &still_running);
        int queued = 0;
        while (CURLMsg *message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            CURL *easy = message->easy_handle;
            const CURLcode code = message->data.result;
            // The handle leaves the multi handle before its transport finishes with it.
            curl_multi_remove_handle(multi, easy);
            const auto found = running.find(easy);
            if (found == running.end())
                continue;
            const Running which = found->second;
            running.erase(found);
            try {
                report(which.index, requests[which.index].transport->finish_post(code), nullptr, which.started);
            } catch (const ProtocolError &e) {
                report(which.index, {}, std::make_shared<ProtocolError>(e), which.started);
            } catch (const TransportError &e) {
                report(which.index, {}, std::make_shared<TransportError>(e), which.started);
            }
        }
        // Cancel is checked after finished transfers are read, so those already done still report
        // their answers.
        if (is_cancelled()) {
            for (const auto &[easy, which] : running) {
                curl_multi_remove_handle(multi, easy);
                try {
                    // Clears the transport's request state; the aborted exchange's answer is not wanted.
                    requests[which.index].transport->finish_post(CURLE_ABORTED_BY_CALLBACK);
                } catch (const RemoteError &) {
                }
                report(which.index, {}, cancelled(), which.started);
            }
            running.clear();
            break;
        }
        start_more();
        if (!running.empty())
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    // Requests never started because of a cancel still get their answer.
    for (; next < requests.size(); ++next)
        report(next, {}, cancelled(), clock::now());
}
