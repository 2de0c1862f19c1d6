// HTTP POST of XML-RPC requests on one libcurl easy handle, which keeps its connection alive
// between requests. One transport belongs to one proxy and is used by one thread at a time.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

typedef void CURL;

class HttpTransport {
public:
    // Answers larger than this are refused.
    static constexpr qint64 DEFAULT_MAX_RESPONSE = 256LL * 1024 * 1024;

    // `timeout_s` bounds connecting and every wait for data of a request.
    HttpTransport(const QString &url, int timeout_s);
    virtual ~HttpTransport();
    HttpTransport(const HttpTransport &) = delete;
    HttpTransport &operator=(const HttpTransport &) = delete;

    // Sends the body and returns the answer's body. Throws TransportError when the exchange
    // fails and ProtocolError for an HTTP status other than 200.
    QByteArray post(const QByteArray &body);

    const QString &url() const { return url_; }
    int timeout() const { return timeout_s_; }
    void set_max_response(qint64 bytes) { max_response_ = bytes; }

    // Initialises libcurl for the process; call once before threads start. Idempotent.
    static void global_init();

protected:
    // Lets a derived transport set options of its own on each request.
    virtual void configure(CURL *handle);

private:
    static size_t on_data(char *data, size_t size, size_t count, void *self);
    static int on_progress(void *self, long long dltotal, long long dlnow, long long ultotal, long long ulnow);

    QString url_;
    int timeout_s_;
    qint64 max_response_ = DEFAULT_MAX_RESPONSE;
    CURL *handle_ = nullptr;
    struct curl_slist *headers_ = nullptr;
    QByteArray response_;
    bool too_large_ = false;
    bool idle_too_long_ = false;
    long long last_dl_ = 0, last_ul_ = 0;
    qint64 last_activity_ms_ = 0;
};

// HTTP over a Unix stream socket for the host "localhost".
class UnixStreamTransport final : public HttpTransport {
public:
    UnixStreamTransport(const QString &socket_path, int timeout_s);
    const QString &socket_path() const { return socket_path_; }

protected:
    void configure(CURL *handle) override;

private:
    QString socket_path_;
    QByteArray socket_path_bytes_;
};
