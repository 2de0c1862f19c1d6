#include "mqtt/MqttClient.h"

#include "mqtt/LatestValues.h"

#include <mosquitto.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

namespace {

std::once_flag library_once;

std::int64_t now_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool is_ip_address(const std::string &host)
{
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

int verify_index()
{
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
    stop();
}

void MqttClient::start(const MqttBrokerSettings &settings)
{
    stop();
    settings_ = settings;
    stopping_ = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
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
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void MqttClient::set_filters(const std::vector<std::string> &filters)
{
    std::lock_guard<std::mutex> lock(mutex_);
    filters_ = filters;
    filters_changed_ = true;
}

bool MqttClient::publish(const std::string &topic, const std::string &payload, std::string *error)
{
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
    wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_.load(); });
    return !stopping_;
}

SSL_CTX *MqttClient::make_tls_context()
{
    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx)
        return nullptr;
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    const bool loaded = settings_.ca_file.empty()
                            ? SSL_CTX_set_default_verify_paths(ctx) == 1
                            : SSL_CTX_load_verify_locations(ctx, settings_.ca_file.c_str(), nullptr) == 1;
    if (!loaded) {
        SSL_CTX_free(ctx);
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
    return ctx;
}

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

bool MqttClient::open_session()
{
    close_session();
    last_error_.clear();
    verify_error_.clear();
    connack_ = false;
    connack_rc_ = -1;
    mosquitto *mosq = mosquitto_new(settings_.client_id.empty() ? nullptr : settings_.client_id.c_str(), true, this);
    if (!mosq) {
        report(State::Disconnected, Failure::Protocol, "cannot create an MQTT client");
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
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
        if (!tls_) {
            report(State::Disconnected, Failure::Certificate, verify_error_);
            return false;
        }
        // Our own context: it checks the host name and tells why a certificate was refused.
        mosquitto_int_option(mosq, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0);
        mosquitto_void_option(mosq, MOSQ_OPT_SSL_CTX, tls_);
    }
    const int rc = mosquitto_connect_async(mosq, settings_.host.c_str(), settings_.port, settings_.keepalive_s);
    if (rc != MOSQ_ERR_SUCCESS) {
        const std::string why = rc == MOSQ_ERR_ERRNO ? std::string(strerror(errno)) : std::string(mosquitto_strerror(rc));
        report(State::Disconnected, !verify_error_.empty() ? Failure::Certificate : rc == MOSQ_ERR_TLS ? Failure::Tls : Failure::Network,
               !verify_error_.empty() ? verify_error_ : last_error_.empty() ? why : last_error_);
        return false;
    }
    return true;
}

void MqttClient::close_session()
{
    mosquitto *mosq;
    {
        std::lock_guard<std::mutex> lock(mutex_);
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
    for (const std::string &old : subscribed_)
        if (std::find(wanted.begin(), wanted.end(), old) == wanted.end())
            mosquitto_unsubscribe(mosq_, nullptr, old.c_str());
    for (const std::string &filter : wanted)
        if (std::find(subscribed_.begin(), subscribed_.end(), filter) == subscribed_.end())
            mosquitto_subscribe(mosq_, nullptr, filter.c_str(), 0);
    subscribed_ = wanted;
}

void MqttClient::run()
{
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
            if (!open_session()) {
                const Status why = status();
                failed(why.failure, why.detail);
                continue;
            }
            const auto started = std::chrono::steady_clock::now();
            bool refused = false;
            while (!stopping_) {
                const int rc = mosquitto_loop(mosq_, 100, 1);
                if (connack_ && connack_rc_ == 0 && status().state != State::Connected) {
                    retry_ms = settings_.first_retry_ms;
                    {
                        std::lock_guard<std::mutex> lock(mutex_);
                        filters_changed_ = true;
                    }
                    subscribed_.clear();
                    report(State::Connected);
                }
                if (connack_ && connack_rc_ != 0) {
                    const Failure failure = connack_rc_ == 4 || connack_rc_ == 5 ? Failure::Login : Failure::Protocol;
                    const std::string detail = mosquitto_connack_string(connack_rc_);
                    close_session();
                    if (failure == Failure::Login) {
                        // Trying the same login again would only be refused again.
                        report(State::Refused, failure, detail);
                        refused = true;
                    } else {
                        failed(failure, detail);
                    }
                    break;
                }
                if (rc != MOSQ_ERR_SUCCESS) {
                    Failure failure = Failure::Network;
                    std::string detail = rc == MOSQ_ERR_ERRNO ? std::string(strerror(errno)) : std::string(mosquitto_strerror(rc));
                    if (!verify_error_.empty()) {
                        failure = Failure::Certificate;
                        detail = verify_error_;
                    } else if (rc == MOSQ_ERR_TLS) {
                        failure = Failure::Tls;
                        if (!last_error_.empty())
                            detail = last_error_;
                    }
                    failed(failure, detail);
                    break;
                }
                if (!connack_ && std::chrono::steady_clock::now() - started > std::chrono::milliseconds(settings_.connect_timeout_ms)) {
                    failed(Failure::Timeout, "no answer from the broker");
                    break;
                }
                if (connack_)
                    apply_filters();
            }
            if (refused) {
                // Waits for stop(); a new login comes with a new start().
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return stopping_.load(); });
            }
        }
    } catch (...) {
        // nothing thrown here may leave the thread; the session ends as lost
    }
    close_session();
    report(State::Disconnected);
}

void MqttClient::on_connect(mosquitto *, void *self, int rc)
{
    auto *client = static_cast<MqttClient *>(self);
    client->connack_ = true;
    client->connack_rc_ = rc;
}

void MqttClient::on_message(mosquitto *, void *self, const mosquitto_message *message)
{
    auto *client = static_cast<MqttClient *>(self);
    if (!message || !message->topic || message->payloadlen < 0)
        return;
    client->received_.fetch_add(1, std::memory_order_relaxed);
    try {
        client->values_.put(message->topic, message->payload, static_cast<std::size_t>(message->payloadlen), now_ms());
    } catch (...) {
        // out of memory for one message: it is lost, the session goes on
    }
}

void MqttClient::on_log(mosquitto *, void *self, int level, const char *text)
{
    if (level == MOSQ_LOG_ERR && text)
        static_cast<MqttClient *>(self)->last_error_ = text;
}
