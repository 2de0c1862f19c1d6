// One connection to an MQTT broker on a thread of its own (libmosquitto): connects, keeps the
// subscriptions, reconnects with a growing pause after a loss, and puts every message into a
// LatestValues store. A broker's name is resolved here and every address is tried in turn, each
// with the connect timeout: libmosquitto alone tries only the first one it can start connecting
// to, and never reaches a broker there when that one is unreachable (a name that resolves to ::1
// first, a broker listening on 127.0.0.1 only). Its state reaches the owner through a callback on the network thread.
// No Qt here: the session above it turns states into texts for the GUI.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LatestValues;
struct mosquitto;
struct mosquitto_message;
typedef struct ssl_ctx_st SSL_CTX;

struct MqttBrokerSettings {
    std::string host = "127.0.0.1";
    int port = 1883;
    bool tls = false;
    std::string ca_file;  // empty: the system's CA store
    std::string user;
    std::string password;
    std::string client_id;  // empty: the library makes one
    int keepalive_s = 30;
    int connect_timeout_ms = 10000;  // TCP, TLS and CONNACK together, per address of the host
    int first_retry_ms = 500;        // doubles after every failed attempt up to max_retry_ms
    int max_retry_ms = 30000;
};

class MqttClient final {
public:
    enum class State { Connecting, Connected, Disconnected, Refused };
    // Why a connection failed or ended.
    enum class Failure { None, Login, Certificate, Tls, Network, Timeout, Protocol };
    struct Status {
        State state = State::Disconnected;
        Failure failure = Failure::None;
        std::string detail;       // the library's or TLS's own words, English
        int retry_in_ms = 0;      // when the next attempt starts (Disconnected only)
    };
    using StatusCallback = std::function<void(const Status &)>;
    // The numeric addresses of a host in the order to try them; empty with the reason in error when
    // it has none.
    using Resolver = std::function<std::vector<std::string>(const std::string &host, int port, std::string &error)>;
    // The system's resolver (getaddrinfo), in its order of preference, without repeats.
    static std::vector<std::string> resolve(const std::string &host, int port, std::string &error);

    // Messages go into values; status changes to on_status, called on the network thread.
    MqttClient(LatestValues &values, StatusCallback on_status);
    ~MqttClient();
    MqttClient(const MqttClient &) = delete;
    MqttClient &operator=(const MqttClient &) = delete;

    // Starts the network thread with these settings (a running one stops first).
    void start(const MqttBrokerSettings &settings);
    // Disconnects and joins the network thread; immediate, also during a back-off pause.
    void stop();

    // The topic filters to subscribe to (at QoS 0); applied at once when connected, and again on
    // every reconnect.
    void set_filters(const std::vector<std::string> &filters);

    // Replaces the system's resolver (before start); for tests of names with many addresses.
    void set_resolver(Resolver resolver) { resolver_ = std::move(resolver); }

    // Publishes at QoS 1 from any thread; false (with the reason) when not connected.
    bool publish(const std::string &topic, const std::string &payload, std::string *error = nullptr);

    Status status() const;
    // Total messages received since start.
    std::uint64_t received() const { return received_.load(std::memory_order_relaxed); }

private:
    // How one attempt on one address ended.
    struct Attempt {
        bool was_connected = false;  // it had been connected, then the connection was lost
        bool stopped = false;
        Failure failure = Failure::None;
        std::string detail;
    };

    void run();
    Attempt attempt(const std::string &address);
    bool open_session(const std::string &address, Attempt &failed);
    void close_session();
    void report(State state, Failure failure = Failure::None, const std::string &detail = {}, int retry_in_ms = 0);
    bool pause(int ms);
    void apply_filters();
    SSL_CTX *make_tls_context();

    static void on_connect(mosquitto *, void *self, int rc);
    static void on_message(mosquitto *, void *self, const mosquitto_message *message);
    static void on_log(mosquitto *, void *self, int level, const char *text);
    static int on_verify(int ok, void *store);
    static void on_tls_info(const void *ssl, int where, int ret);

    LatestValues &values_;
    StatusCallback on_status_;
    Resolver resolver_ = &MqttClient::resolve;
    MqttBrokerSettings settings_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> received_{0};

    mutable std::mutex mutex_;  // guards status_, filters_, filters_changed_, mosq_ for publish
    std::condition_variable wake_;
    Status status_;
    std::vector<std::string> filters_;
    std::vector<std::string> subscribed_;
    bool filters_changed_ = false;

    // Network thread only.
    mosquitto *mosq_ = nullptr;
    SSL_CTX *tls_ = nullptr;
    bool connack_ = false;
    int connack_rc_ = -1;
    std::string last_error_;   // the library's last error log line
    std::string verify_error_;  // why the broker's certificate was refused
};
