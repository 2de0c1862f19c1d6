// HTTP POST of XML-RPC requests on one libcurl easy handle, which keeps its connection alive
// between requests. One transport belongs to one proxy and is used by one thread at a time.
#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>

typedef void CURL;

class HttpTransport {
public:
    // Answers larger than this are refused.
    static constexpr qint64 DEFAULT_MAX_RESPONSE = 256LL * 1024 * 1024;

    // An exchange that moves fewer bytes a second than this, for `timeout` seconds in a row,
    // has stalled: a peer that drips its answer is treated like one that sends nothing.
    static constexpr long LOW_SPEED_BYTES_PER_S = 1024;
    // Each exchange as a whole ends after this many times the timeout, however steadily
    // the peer keeps sending (two minutes at the default five seconds).
    static constexpr int DEADLINE_FACTOR = 24;
    // Both bounds grow by one second for every this many bytes of a request, the time the
    // peer may take to work through a large one before it answers.
    static constexpr qint64 PEER_BYTES_PER_S = 2 * 1000 * 1000;

    // `timeout_s` bounds connecting and any stretch of `timeout_s` seconds in which the
    // exchange moves (next to) nothing; the deadline bounds the whole exchange.
    HttpTransport(const QString &url, int timeout_s);
    virtual ~HttpTransport();
    HttpTransport(const HttpTransport &) = delete;
    HttpTransport &operator=(const HttpTransport &) = delete;

    // Sends the body and returns the answer's body. Throws TransportError when the exchange
    // fails and ProtocolError for an HTTP status other than 200.
    QByteArray post(const QByteArray &body);

    // The same exchange in two halves, for a caller that drives many transports at once on a
    // libcurl multi handle: begin_post readies this transport's easy handle for `body` (which it
    // keeps) and returns it; once the multi handle reports the transfer done, finish_post takes
    // its result code and returns the answer or throws as post() does. Either half throws
    // TransportError for an address that gives no URL.
    CURL *begin_post(const QByteArray &body);
    QByteArray finish_post(int curl_code);

    const QString &url() const { return url_; }
    // This side's IP address of the connection of the last exchange that succeeded, as the
    // peer sees it without address translation between; empty before one or on a Unix socket.
    const QString &local_address() const { return local_address_; }
    int timeout() const { return timeout_s_; }
    void set_max_response(qint64 bytes) { max_response_ = bytes; }
    std::chrono::milliseconds deadline() const { return deadline_; }
    void set_deadline(std::chrono::milliseconds deadline) { deadline_ = deadline; }

    // The User-Agent of every request, "name/version"; the start-up sets the program's own.
    static void set_user_agent(const QByteArray &agent);
    static QByteArray user_agent();

    // Initialises libcurl for the process; call once before threads start. Idempotent.
    static void global_init();

protected:
    // Lets a derived transport set options of its own, once before the first request.
    virtual void configure(CURL *handle);
    // The message for a connection that could not be made, given the system's error number;
    // empty keeps the HTTP layer's own text.
    virtual QString connect_failure(int os_errno) const;

private:
    static size_t on_data(char *data, size_t size, size_t count, void *self);
    void prepare();

    QString url_;
    int timeout_s_;
    std::chrono::milliseconds deadline_;
    qint64 max_response_ = DEFAULT_MAX_RESPONSE;
    CURL *handle_ = nullptr;
    struct curl_slist *headers_ = nullptr;
    QByteArray request_;
    QByteArray response_;
    char error_[256] = {};  // CURL_ERROR_SIZE
    QString local_address_;
    bool too_large_ = false;
    bool prepared_ = false;
};

// HTTP over a Unix stream socket for the host "localhost".
class UnixStreamTransport final : public HttpTransport {
public:
    UnixStreamTransport(const QString &socket_path, int timeout_s);
    const QString &socket_path() const { return socket_path_; }

protected:
    void configure(CURL *handle) override;
    // Names the socket; the HTTP layer would name the URL's host and port 80.
    QString connect_failure(int os_errno) const override;

private:
    QString socket_path_;
    QByteArray socket_path_bytes_;
};
