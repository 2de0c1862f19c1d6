/*
 * Runs one network thread that resolves the broker's host, tries its addresses in turn, drives a
 * libmosquitto session and hands every received message to LatestValues. After a failure it waits
 * and retries, doubling the wait up to a limit. The GUI thread calls start, stop, set_filters,
 * publish and status; these share mutex_ with the thread, which guards the session handle, the
 * filters, the status and the stop flag. For TLS it builds its own OpenSSL context and stores this
 * client in it, so the context's callbacks can set the server name and record why a certificate
 * was refused.
 */
#include "mqtt/MqttClient.h"

#include "mqtt/LatestValues.h"

#include <mosquitto.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

namespace {

// libmosquitto is initialised once per process, however many clients are built.
std::once_flag library_once;

std::int64_t now_ms()
{
    // Wall-clock milliseconds since the epoch, stored as a sample's arrival time.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool is_ip_address(const std::string &host)
{
    // Only the result of parsing matters; 16 bytes hold an IPv6 address, the larger of the two.
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// A fleet's messages keep this thread busy. When the cores are short, the window comes first:
// values wait in LatestValues (the latest per topic), while a window that waits freezes. Nice 5
// gives this thread about a third of the GUI thread's share, so it slows down, never starves.
void lower_own_priority()
{
    constexpr int NICE = 5;
    // With a thread id, Linux applies the nice value to this thread alone, not to the GUI thread.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), NICE);
}

std::string join(const std::vector<std::string> &parts, const char *separator)
{
    std::string text;
    for (const std::string &part : parts)
        text += (text.empty() ? "" : separator) + part;
    return text;
}

int verify_index()
{
    // A function-local static, so the index is allocated once; the context setup and both TLS
    // callbacks use it to store and find the client.
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

}  // namespace

MqttClient::MqttClient(LatestValues &values, StatusCallback on_status)
    : values_(values), on_status_(std::move(on_status))
{
    std::call_once(library_once, [] { mosquitto_lib_init(); });
}

MqttClient::~MqttClient()
{
    // Joins the network thread before the members it uses are destroyed.
    stop();
}

std::vector<std::string> MqttClient::resolve(const std::string &host, int port, std::string &error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The port is passed as numeric text, so no service lookup happens.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (rc != 0) {
        error = rc == EAI_SYSTEM ? std::string(strerror(errno)) : std::string(gai_strerror(rc));
        return {};
    }
    std::vector<std::string> addresses;
    for (const addrinfo *at = found; at; at = at->ai_next) {
        char text[NI_MAXHOST];
        if (getnameinfo(at->ai_addr, at->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0)
            continue;
        // Duplicate addresses are skipped, so each one is tried only once per round.
        if (std::find(addresses.begin(), addresses.end(), text) == addresses.end())
            addresses.emplace_back(text);
    }
    freeaddrinfo(found);
    // A lookup that succeeds but gives no usable address still reports an error.
    if (addresses.empty())
        error = "no address";
    return addresses;
}

void MqttClient::start(const MqttBrokerSettings &settings)
{
    // Stopping first ensures that only one network thread exists; settings_ is written before the
    // new thread starts, which then reads it without the lock.
    stop();
    settings_ = settings;
    stopping_ = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The first connected session subscribes to every filter.
        filters_changed_ = true;
        subscribed_.clear();
    }
    thread_ = std::thread([this] { run(); });
}

void MqttClient::stop()
{
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock so that a wait in pause or run that checks the flag cannot miss the
        // notification.
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void MqttClient::set_filters(const std::vector<std::string> &filters)
{
    // Only recorded here; the network thread applies the filters on its next loop after the
    // broker's answer.
    std::lock_guard<std::mutex> lock(mutex_);
    filters_ = filters;
    filters_changed_ = true;
}

bool MqttClient::publish(const std::string &topic, const std::string &payload, std::string *error)
{
    // The lock keeps close_session from destroying the handle during the publish; the message is
    // sent with QoS 1 and is not retained.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!mosq_ || status_.state != State::Connected) {
        if (error)
            *error = "not connected";
        return false;
    }
    const int rc = mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1, false);
    if (rc != MOSQ_ERR_SUCCESS && error)
        *error = mosquitto_strerror(rc);
    return rc == MOSQ_ERR_SUCCESS;
}

MqttClient::Status MqttClient::status() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

void MqttClient::report(State state, Failure failure, const std::string &detail, int retry_in_ms)
{
    Status status{state, failure, detail, retry_in_ms};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        status_ = status;
    }
    // The observer runs on the network thread, outside the lock, so it may call status() without a
    // deadlock.
    if (on_status_) {
        try {
            on_status_(status);
        } catch (...) {
            // a failing observer must not end the network thread
        }
    }
}

bool MqttClient::pause(int ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Returns early when stop() is called; the result is false once stopping.
    wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_.load(); });
    return !stopping_;
}

SSL_CTX *MqttClient::make_tls_context()
{
    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx)
        return nullptr;
    // TLS 1.2 is the oldest protocol version accepted; the CA file, when one is given, replaces
    // the system's certificates.
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    const bool loaded = settings_.ca_file.empty()
                            ? SSL_CTX_set_default_verify_paths(ctx) == 1
                            : SSL_CTX_load_verify_locations(ctx, settings_.ca_file.c_str(), nullptr) == 1;
    if (!loaded) {
        SSL_CTX_free(ctx);
        // open_session reports this text as a certificate failure.
        verify_error_ = "cannot read the CA certificates " + (settings_.ca_file.empty() ? std::string("of the system") : settings_.ca_file);
        return nullptr;
    }
    // The certificate must name the host we asked for, as a name or as an address.
    X509_VERIFY_PARAM *param = SSL_CTX_get0_param(ctx);
    if (is_ip_address(settings_.host))
        X509_VERIFY_PARAM_set1_ip_asc(param, settings_.host.c_str());
    else
        X509_VERIFY_PARAM_set1_host(param, settings_.host.c_str(), 0);
    SSL_CTX_set_ex_data(ctx, verify_index(), this);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, reinterpret_cast<int (*)(int, X509_STORE_CTX *)>(&MqttClient::on_verify));
    SSL_CTX_set_info_callback(ctx, reinterpret_cast<void (*)(const SSL *, int, int)>(&MqttClient::on_tls_info));
    return ctx;
}

void MqttClient::on_tls_info(const void *ssl_ptr, int where, int)
{
    // libmosquitto names the server by the address it connects to, which is now a numeric one:
    // the server name (SNI) must be the host the user asked for, as brokers behind a proxy that
    // routes by name need it.
    if (!(where & SSL_CB_HANDSHAKE_START))
        return;
    auto *ssl = const_cast<SSL *>(static_cast<const SSL *>(ssl_ptr));
    auto *self = static_cast<MqttClient *>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), verify_index()));
    if (self && !is_ip_address(self->settings_.host))
        SSL_set_tlsext_host_name(ssl, self->settings_.host.c_str());
}

// Never changes OpenSSL's verdict; only the first refusal is kept, so the reported reason is the
// earliest failing check.
int MqttClient::on_verify(int ok, void *store_ptr)
{
    auto *store = static_cast<X509_STORE_CTX *>(store_ptr);
    if (ok)
        return ok;
    auto *ssl = static_cast<SSL *>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    if (!ssl)
        return ok;
    auto *self = static_cast<MqttClient *>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), verify_index()));
    if (self && self->verify_error_.empty())
        self->verify_error_ = X509_verify_cert_error_string(X509_STORE_CTX_get_error(store));
    return ok;
}

bool MqttClient::open_session(const std::string &address, Attempt &failed)
{
    // Each attempt starts a fresh session and clears the answers and errors recorded by the last
    // one.
    close_session();
    last_error_.clear();
    verify_error_.clear();
    connack_ = false;
    connack_rc_ = -1;
    // An empty client id lets libmosquitto choose one; the clean-session flag is set, and `this`
    // is the userdata the static callbacks receive.
    mosquitto *mosq = mosquitto_new(settings_.client_id.empty() ? nullptr : settings_.client_id.c_str(), true, this);
    if (!mosq) {
        failed.failure = Failure::Protocol;
        failed.detail = "cannot create an MQTT client";
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Made visible under the lock, so publish() sees either no handle or a complete one.
        mosq_ = mosq;
    }
    mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(mosq, &MqttClient::on_connect);
    mosquitto_message_callback_set(mosq, &MqttClient::on_message);
    mosquitto_log_callback_set(mosq, &MqttClient::on_log);
    if (!settings_.user.empty())
        mosquitto_username_pw_set(mosq, settings_.user.c_str(), settings_.password.c_str());
    if (settings_.tls) {
        tls_ = make_tls_context();
        // Returns with the handle still stored; attempt's close_session releases it.
        if (!tls_) {
            failed.failure = Failure::Certificate;
            failed.detail = verify_error_;
            return false;
        }
        // Our own context: it checks the host name and tells why a certificate was refused.
        mosquitto_int_option(mosq, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0);
        mosquitto_void_option(mosq, MOSQ_OPT_SSL_CTX, tls_);
    }
    const int rc = mosquitto_connect_async(mosq, address.c_str(), settings_.port, settings_.keepalive_s);
    if (rc != MOSQ_ERR_SUCCESS) {
        const std::string why = rc == MOSQ_ERR_ERRNO ? std::string(strerror(errno)) : std::string(mosquitto_strerror(rc));
        // A recorded certificate refusal takes precedence, then a TLS error, then a network error;
        // the detail likewise prefers the refusal, then the last logged error, then the text of
        // the return code.
        failed.failure = !verify_error_.empty() ? Failure::Certificate : rc == MOSQ_ERR_TLS ? Failure::Tls : Failure::Network;
        failed.detail = !verify_error_.empty() ? verify_error_ : last_error_.empty() ? why : last_error_;
        return false;
    }
    return true;
}

void MqttClient::close_session()
{
    mosquitto *mosq;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The handle is taken out under the lock but destroyed outside it; once it is null,
        // publish() refuses.
        mosq = mosq_;
        mosq_ = nullptr;
    }
    if (mosq) {
        mosquitto_disconnect(mosq);
        mosquitto_destroy(mosq);
    }
    if (tls_) {
        SSL_CTX_free(tls_);  // libmosquitto never frees a context it was given
        tls_ = nullptr;
    }
}

void MqttClient::apply_filters()
{
    std::vector<std::string> wanted;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!filters_changed_)
            return;
        filters_changed_ = false;
        wanted = filters_;
    }
    // Only the difference is sent: with {a, b} subscribed and {b, c} wanted, a is unsubscribed and
    // c is subscribed at QoS 0. subscribed_ is used only on this thread, so it needs no lock.
    for (const std::string &old : subscribed_)
        if (std::find(wanted.begin(), wanted.end(), old) == wanted.end())
            mosquitto_unsubscribe(mosq_, nullptr, old.c_str());
    for (const std::string &filter : wanted)
        if (std::find(subscribed_.begin(), subscribed_.end(), filter) == subscribed_.end())
            mosquitto_subscribe(mosq_, nullptr, filter.c_str(), 0);
    subscribed_ = wanted;
}

MqttClient::Attempt MqttClient::attempt(const std::string &address)
{
    Attempt result;
    if (!open_session(address, result)) {
        close_session();
        return result;
    }
    const auto started = std::chrono::steady_clock::now();
    while (!stopping_) {
        // Each loop waits at most 100 ms, so the stop flag and the timeout are checked about ten
        // times a second.
        const int rc = mosquitto_loop(mosq_, 100, 1);
        if (connack_ && connack_rc_ == 0 && !result.was_connected) {
            result.was_connected = true;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // A new session has no subscriptions, so every wanted filter is subscribed again.
                filters_changed_ = true;
            }
            subscribed_.clear();
            report(State::Connected);
        }
        if (connack_ && connack_rc_ != 0) {
            // CONNACK codes 4 and 5 are bad user name or password and not authorised; any other
            // refusal counts as a protocol failure.
            result.failure = connack_rc_ == 4 || connack_rc_ == 5 ? Failure::Login : Failure::Protocol;
            result.detail = mosquitto_connack_string(connack_rc_);
            break;
        }
        if (rc != MOSQ_ERR_SUCCESS) {
            result.failure = Failure::Network;
            result.detail = rc == MOSQ_ERR_ERRNO ? std::string(strerror(errno)) : std::string(mosquitto_strerror(rc));
            if (!verify_error_.empty()) {
                result.failure = Failure::Certificate;
                result.detail = verify_error_;
            } else if (rc == MOSQ_ERR_TLS) {
                result.failure = Failure::Tls;
                if (!last_error_.empty())
                    result.detail = last_error_;
            }
            break;
        }
        // The timeout covers only the wait for the broker's first answer; its text rounds up, so
        // 2500 ms reads "no answer within 3 s".
        if (!connack_ && std::chrono::steady_clock::now() - started > std::chrono::milliseconds(settings_.connect_timeout_ms)) {
            result.failure = Failure::Timeout;
            result.detail = "no answer within " + std::to_string((settings_.connect_timeout_ms + 999) / 1000) + " s";
            break;
        }
        if (connack_)
            apply_filters();
    }
    result.stopped = stopping_;
    close_session();
    return result;
}

void MqttClient::run()
{
    lower_own_priority();
    // The lambda doubles the wait after each failure up to max_retry_ms: with 1000 and 30000, the
    // waits are 1, 2, 4, 8, 16 and then 30 s.
    int retry_ms = settings_.first_retry_ms;
    // Reports the failure and waits before the next attempt (or until stop()).
    auto failed = [&](Failure failure, const std::string &detail) {
        close_session();
        report(State::Disconnected, failure, detail, retry_ms);
        pause(retry_ms);
        retry_ms = std::min(retry_ms * 2, settings_.max_retry_ms);
    };
    try {
        while (!stopping_) {
            report(State::Connecting);
            std::string resolve_error;
            const std::vector<std::string> addresses = resolver_(settings_.host, settings_.port, resolve_error);
            if (addresses.empty()) {
                failed(Failure::Network, "cannot resolve " + settings_.host + ": " + resolve_error);
                continue;
            }
            // Every address in turn while none could be reached; a broker that answered (with a
            // refusal, a certificate, a lost session) ends the round.
            std::vector<std::string> unreachable;
            Attempt last;
            for (const std::string &address : addresses) {
                last = attempt(address);
                if (last.stopped || last.was_connected
                    || (last.failure != Failure::Network && last.failure != Failure::Timeout))
                    break;
                // The address is named only when it differs from the host the user gave.
                unreachable.push_back(address == settings_.host ? last.detail : address + ": " + last.detail);
            }
            if (last.stopped)
                break;
            if (last.was_connected) {
                // After a session that was connected, the backoff restarts at the first wait.
                retry_ms = settings_.first_retry_ms;
                failed(last.failure, last.detail);
            } else if (last.failure == Failure::Login) {
                // Trying the same login again would only be refused again; a new login comes
                // with a new start().
                report(State::Refused, last.failure, last.detail);
                // No retry: the thread sleeps until stop() wakes it.
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return stopping_.load(); });
            } else if (unreachable.size() == addresses.size()) {
                const std::string reasons = join(unreachable, "; ");
                // A single address keeps its own failure kind (network or timeout), while several
                // count as network. A named host wraps the reasons: "host (A: x; B: y)".
                failed(unreachable.size() == 1 ? last.failure : Failure::Network,
                       settings_.host == addresses.front() ? reasons : settings_.host + " (" + reasons + ")");
            } else {
                // A broker that answered with a TLS, certificate or protocol failure is retried
                // after the wait.
                failed(last.failure, last.detail);
            }
        }
    } catch (...) {
        // nothing thrown here may leave the thread; the session ends as lost
    }
    close_session();
    // A plain Disconnected with no failure ends every run, including one ended by stop().
    report(State::Disconnected);
}

void MqttClient::on_connect(mosquitto *, void *self, int rc)
{
    auto *client = static_cast<MqttClient *>(self);
    // Called from within mosquitto_loop on the network thread; attempt reads these fields after
    // the loop returns.
    client->connack_ = true;
    client->connack_rc_ = rc;
}

void MqttClient::on_message(mosquitto *, void *self, const mosquitto_message *message)
{
    auto *client = static_cast<MqttClient *>(self);
    if (!message || !message->topic || message->payloadlen < 0)
        return;
    // Counts every well-formed message, including ones that put then refuses for a new topic past
    // the limit.
    client->received_.fetch_add(1, std::memory_order_relaxed);
    try {
        client->values_.put(message->topic, message->payload, static_cast<std::size_t>(message->payloadlen), now_ms());
    } catch (...) {
        // out of memory for one message: it is lost, the session goes on
    }
}

void MqttClient::on_log(mosquitto *, void *self, int level, const char *text)
{
    // Only the last error-level line is kept; attempt and open_session show it as the detail of
    // TLS failures.
    if (level == MOSQ_LOG_ERR && text)
        static_cast<MqttClient *>(self)->last_error_ = text;
}
