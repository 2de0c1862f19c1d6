#include "connection/HttpTransport.h"

#include "connection/RemoteError.h"

#include <QCoreApplication>
#include <QFile>

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

QString kind_of(CURLcode code)
{
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return QStringLiteral("TimeoutError");
    case CURLE_COULDNT_CONNECT: return QStringLiteral("ConnectionRefusedError");
    case CURLE_COULDNT_RESOLVE_HOST: return QStringLiteral("gaierror");
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE: return QStringLiteral("ConnectionResetError");
    default: return QStringLiteral("TransportError");
    }
}

// What a failed exchange means for the user: the transport's own words ("Operation too slow.
// Less than 1024 bytes/sec transferred the last 5 seconds") say it to a network engineer only.
QString happened(CURLcode code, double seconds)
{
    const int whole_seconds = std::max(1, int(seconds + 0.5));
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return QCoreApplication::translate("HttpTransport", "The controller did not answer within %n s", nullptr, whole_seconds);
    case CURLE_COULDNT_CONNECT: return QCoreApplication::translate("HttpTransport", "The controller could not be reached");
    case CURLE_COULDNT_RESOLVE_HOST:
        return QCoreApplication::translate("HttpTransport", "The controller's name was not found on the network");
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE: return QCoreApplication::translate("HttpTransport", "The connection to the controller was lost");
    default: return {};
    }
}

}  // namespace

namespace {
std::mutex agent_lock;
QByteArray agent_text = QByteArrayLiteral("pellicon");
}  // namespace

void HttpTransport::set_user_agent(const QByteArray &agent)
{
    std::lock_guard guard(agent_lock);
    agent_text = agent;
}

QByteArray HttpTransport::user_agent()
{
    std::lock_guard guard(agent_lock);
    return agent_text;
}

void HttpTransport::global_init()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpTransport::HttpTransport(const QString &url, int timeout_s)
    : url_(url), timeout_s_(std::max(1, timeout_s)), deadline_(std::chrono::seconds(timeout_s_) * DEADLINE_FACTOR)
{
    global_init();
    handle_ = curl_easy_init();
    if (!handle_)
        throw TransportError(QStringLiteral("Can not create HTTP handle"), QStringLiteral("TransportError"));
    headers_ = curl_slist_append(headers_, "Content-Type: text/xml");
    // Requests are small; waiting for "100 Continue" would only cost a round trip.
    headers_ = curl_slist_append(headers_, "Expect:");
}

HttpTransport::~HttpTransport()
{
    curl_easy_cleanup(handle_);
    curl_slist_free_all(headers_);
}

void HttpTransport::configure(CURL *) {}

size_t HttpTransport::on_data(char *data, size_t size, size_t count, void *self_ptr)
{
    auto *self = static_cast<HttpTransport *>(self_ptr);
    const size_t bytes = size * count;
    if (self->response_.size() + static_cast<qint64>(bytes) > self->max_response_) {
        self->too_large_ = true;
        return 0;  // aborts the transfer
    }
    if (self->response_.isEmpty()) {
        // One allocation for the usual answer; an announced size is only a hint.
        curl_off_t announced = -1;
        curl_easy_getinfo(self->handle_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced > 0)
            self->response_.reserve(static_cast<int>(std::min<curl_off_t>(announced, 1 << 20)));
    }
    self->response_.append(data, static_cast<int>(bytes));
    return bytes;
}

// Options that stay the same for every request of this transport.
void HttpTransport::prepare()
{
    const QByteArray url = url_.toUtf8();
    const QByteArray agent = user_agent();
    curl_easy_setopt(handle_, CURLOPT_URL, url.constData());  // libcurl keeps copies of texts
    curl_easy_setopt(handle_, CURLOPT_POST, 1L);
    curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(handle_, CURLOPT_USERAGENT, agent.constData());
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &HttpTransport::on_data);
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle_, CURLOPT_NOPROXY, "*");
    // The timeout bounds connecting and every stall; a stall is also a peer that sends a byte
    // now and then, which would otherwise restart a plain idle timer forever. The deadline
    // (set per request) bounds the whole exchange, so that no peer holds a caller (and the
    // call lock it may hold) much longer than the user's timeout suggests, while large
    // answers that arrive at any usable speed still get through.
    curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeout_s_));
    curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_LIMIT, LOW_SPEED_BYTES_PER_S);
    configure(handle_);
    prepared_ = true;
}

QByteArray HttpTransport::post(const QByteArray &body)
{
    CURL *handle = begin_post(body);
    return finish_post(curl_easy_perform(handle));
}

CURL *HttpTransport::begin_post(const QByteArray &body)
{
    static_assert(sizeof(error_) == CURL_ERROR_SIZE);
    if (url_.isEmpty())
        throw TransportError(QStringLiteral("The address is not a valid host name or IP address"), QStringLiteral("InvalidURL"));
    if (!prepared_)
        prepare();
    error_[0] = 0;
    request_ = body;  // libcurl reads the body from here until the exchange ends
    response_.clear();
    too_large_ = false;

    curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, request_.constData());
    curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.size()));
    curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, error_);
    curl_easy_setopt(handle_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_response_));
    // The service reads a request whole before it answers: with a file of a few hundred MB it
    // works in silence for longer than a stall may last. A large request therefore earns time
    // at the pace even a small controller keeps; small ones keep the user's timeout.
    const long working_s = static_cast<long>(request_.size() / PEER_BYTES_PER_S);
    curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeout_s_) + working_s);
    curl_easy_setopt(handle_, CURLOPT_TIMEOUT_MS, static_cast<long>(deadline_.count()) + working_s * 1000);
    return handle_;
}

QByteArray HttpTransport::finish_post(int curl_code)
{
    const auto code = static_cast<CURLcode>(curl_code);
    curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, nullptr);
    request_.clear();
    if (code != CURLE_OK) {
        response_.clear();
        if (too_large_ || code == CURLE_FILESIZE_EXCEEDED)
            throw ResponseTooLarge(QStringLiteral("Answer of %1 is larger than %2 bytes").arg(url_).arg(max_response_));
        QString text = error_[0] ? QString::fromUtf8(error_) : QString::fromUtf8(curl_easy_strerror(code));
        if (code == CURLE_COULDNT_CONNECT) {
            long os_errno = 0;
            curl_easy_getinfo(handle_, CURLINFO_OS_ERRNO, &os_errno);
            if (const QString own = connect_failure(static_cast<int>(os_errno)); !own.isEmpty())
                text = own;
        }
        double seconds = 0;
        curl_easy_getinfo(handle_, CURLINFO_TOTAL_TIME, &seconds);
        throw TransportError(text, kind_of(code), happened(code, seconds));
    }
    long status = 0;
    curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) {
        response_.clear();
        throw ProtocolError(QStringLiteral("<ProtocolError for %1: %2>").arg(url_).arg(status));
    }
    char *local_ip = nullptr;
    if (curl_easy_getinfo(handle_, CURLINFO_LOCAL_IP, &local_ip) == CURLE_OK && local_ip)
        local_address_ = QString::fromLatin1(local_ip);
    QByteArray result;
    result.swap(response_);
    return result;
}

UnixStreamTransport::UnixStreamTransport(const QString &socket_path, int timeout_s)
    : HttpTransport(QStringLiteral("http://localhost/RPC2"), timeout_s), socket_path_(socket_path),
      socket_path_bytes_(QFile::encodeName(socket_path))
{
}

QString HttpTransport::connect_failure(int) const
{
    return {};
}

QString UnixStreamTransport::connect_failure(int os_errno) const
{
    const QString reason = os_errno ? QString::fromLocal8Bit(std::strerror(os_errno)) : QStringLiteral("unknown reason");
    return QStringLiteral("Cannot connect to the Unix socket %1: %2").arg(socket_path_, reason);
}

void UnixStreamTransport::configure(CURL *handle)
{
    curl_easy_setopt(handle, CURLOPT_UNIX_SOCKET_PATH, socket_path_bytes_.constData());
}
