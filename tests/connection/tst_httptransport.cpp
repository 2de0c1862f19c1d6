#include "connection/ConnectionManager.h"
#include "connection/HttpTransport.h"
#include "connection/RemoteError.h"
#include "connection/ServerProxy.h"
#include "connection/XmlRpcCodec.h"
#include "support/Emulator.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// An HTTP peer on loopback that answers every request with `body`, sent in chunks at a steady
// pace: a slow but healthy link. With `endless` it announces far more than it ever sends and
// keeps going until the client hangs up.
class PacedPeer final {
public:
    PacedPeer(QByteArray body, int chunk, std::chrono::milliseconds pause, bool endless = false)
        : body_(std::move(body)), chunk_(chunk), pause_(pause), endless_(endless)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr *>(&address), length) == 0 && ::listen(listener_, 4) == 0
            && ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }

    ~PacedPeer()
    {
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }

    PacedPeer(const PacedPeer &) = delete;
    PacedPeer &operator=(const PacedPeer &) = delete;

    int port() const { return port_; }

private:
    void serve()
    {
        while (!stop_) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0)
                return;
            if (read_request(client))
                answer(client);
            ::close(client);
        }
    }

    static bool read_request(int client)
    {
        QByteArray request;
        char buffer[4096];
        qsizetype header_end = -1;
        qsizetype wanted = -1;
        while (wanted < 0 || request.size() < wanted) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                return false;
            request.append(buffer, static_cast<int>(n));
            if (header_end < 0 && (header_end = request.indexOf("\r\n\r\n")) >= 0) {
                const QByteArray headers = request.left(header_end).toLower();
                const qsizetype at = headers.indexOf("content-length:");
                const qsizetype line_end = headers.indexOf("\r\n", at);
                const qsizetype length = at < 0 ? 0 : headers.mid(at + 15, line_end < 0 ? -1 : line_end - at - 15).trimmed().toLongLong();
                wanted = header_end + 4 + length;
            }
        }
        return true;
    }

    bool send_all(int client, const char *data, qsizetype size) const
    {
        while (size > 0) {
            const ssize_t n = ::send(client, data, static_cast<size_t>(size), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= n;
        }
        return true;
    }

    void answer(int client)
    {
        const qint64 announced = endless_ ? (64LL << 20) : body_.size();
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + QByteArray::number(announced) + "\r\n\r\n";
        if (!send_all(client, head.constData(), head.size()))
            return;
        for (qsizetype at = 0; !stop_ && (endless_ || at < body_.size()); at += chunk_) {
            const QByteArray piece = endless_ ? QByteArray(chunk_, ' ') : body_.mid(at, chunk_);
            if (!send_all(client, piece.constData(), piece.size()))
                return;
            std::this_thread::sleep_for(pause_);
        }
    }

    QByteArray body_;
    int chunk_;
    std::chrono::milliseconds pause_;
    bool endless_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

QString timeout_kind(const std::function<void()> &call)
{
    try {
        call();
    } catch (const RemoteError &e) {
        return e.kind_name();
    }
    return QStringLiteral("no failure");
}

}  // namespace

// How long one call may take: a peer that stops sending, or sends too little to matter, is
// cut off after the record's timeout; a slow but steady answer is taken whole, within an
// overall deadline.
class TestHttpTransport : public QObject {
    Q_OBJECT

    QTemporaryDir config_;
    Emulator emulator_;

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
        QVERIFY(emulator_.start());
    }

    // One byte a second: each byte comes well within the timeout, yet the answer would take
    // minutes.
    void dripping_answer_is_cut_off()
    {
        for (auto record : {emulator_.tcp_record(), emulator_.unix_record()}) {
            record.timeout = 3;
            auto proxy = create_server_proxy(record);
            emulator_.control(QStringLiteral("misbehave"), {QStringLiteral("drip"), 1});
            QCOMPARE(timeout_kind([&] { proxy->call(QStringLiteral("version")); }), QStringLiteral("TimeoutError"));
            // The next call on the same proxy gets a fresh connection.
            QCOMPARE(proxy->call(QStringLiteral("version")).toString(), QStringLiteral("1.4.2"));
        }
    }

    // A failed exchange says what happened in the user's terms, not in the transport's words.
    void failures_are_told_as_what_happened()
    {
        auto record = emulator_.tcp_record();
        record.timeout = 2;
        auto proxy = create_server_proxy(record);
        auto happened = [&](const char *misbehaviour) {
            emulator_.control(QStringLiteral("misbehave"), {QString::fromLatin1(misbehaviour), 1});
            try {
                proxy->call(QStringLiteral("version"));
            } catch (const RemoteError &e) {
                return e.happened();
            }
            return QStringLiteral("no failure");
        };
        QCOMPARE(happened("close"), QStringLiteral("The connection to the controller was lost"));
        const QString slow = happened("drip");
        QVERIFY2(QRegularExpression(QStringLiteral("^The controller did not answer within [23] s$")).match(slow).hasMatch(),
                 qPrintable(slow));
        // A port that was free a moment ago: nobody listens there.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        QVERIFY(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
        QVERIFY(::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0);
        ::close(fd);
        record.address = QStringLiteral("127.0.0.1");
        record.port = ntohs(address.sin_port);
        try {
            create_server_proxy(record)->call(QStringLiteral("version"));
            QFAIL("a closed port answered");
        } catch (const RemoteError &e) {
            QCOMPARE(e.happened(), QStringLiteral("The controller could not be reached"));
        }
    }

    // The call lock is held only as long as the record's timeout allows, so the caller gets
    // its default and the next call goes through.
    void guarded_call_on_a_dripping_peer_gives_its_default()
    {
        auto record = emulator_.tcp_record();
        record.timeout = 3;
        ConnectionManager manager;
        QVERIFY(manager.kelmond_connect(record));
        emulator_.control(QStringLiteral("misbehave"), {QStringLiteral("drip"), 1});
        QCOMPARE(manager.call_remote_function(QStringLiteral("version"), {}, QStringLiteral("default")).toString(),
                 QStringLiteral("default"));
        QCOMPARE(manager.call_remote_function(QStringLiteral("version")).toString(), QStringLiteral("1.4.2"));
        manager.kelmond_disconnect();
    }

    // About 256 KiB at 160 KiB/s: longer in all than the timeout, yet never too slow.
    void steady_large_answer_outlasts_the_timeout()
    {
        const QByteArray image(192 * 1024, '\x5a');
        PacedPeer peer(xmlrpc::encode_response(image), 8 * 1024, std::chrono::milliseconds(50));
        QVERIFY(peer.port() != 0);
        ServerProxy proxy(std::make_unique<HttpTransport>(QStringLiteral("http://127.0.0.1:%1/RPC2").arg(peer.port()), 1));
        QCOMPARE(proxy.call(QStringLiteral("get_procimg")).toByteArray(), image);
    }

    void steady_endless_answer_stops_at_the_deadline()
    {
        PacedPeer peer({}, 4 * 1024, std::chrono::milliseconds(50), true);
        QVERIFY(peer.port() != 0);
        ServerProxy proxy(std::make_unique<HttpTransport>(QStringLiteral("http://127.0.0.1:%1/RPC2").arg(peer.port()), 1));
        QCOMPARE(proxy.transport().deadline(), std::chrono::milliseconds(HttpTransport::DEADLINE_FACTOR * 1000));
        proxy.transport().set_deadline(std::chrono::seconds(2));
        QCOMPARE(timeout_kind([&] { proxy.call(QStringLiteral("version")); }), QStringLiteral("TimeoutError"));
    }
};

QTEST_GUILESS_MAIN(TestHttpTransport)
#include "tst_httptransport.moc"
