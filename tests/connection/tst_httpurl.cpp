/*
 * Checks http_url, which turns an address and a port into an http URL made only of scheme, host,
 * optional port and root path. Any address that holds more than a bare host yields an empty URL.
 */
#include "connection/HttpUrl.h"

#include <QtTest>

// Addresses from announcements and saved connections become a URL's host and nothing else.
class TestHttpUrl : public QObject {
    Q_OBJECT

private slots:
    void the_address_is_the_host_or_nothing_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("url");
        // A port of -1 leaves the port out. A bare IPv6 address gets its brackets added, while one
        // that arrives already bracketed is refused.
        QTest::newRow("host name") << "orvo.local" << -1 << "http://orvo.local/";
        QTest::newRow("address and port") << "10.0.0.7" << 9000 << "http://10.0.0.7:9000/";
        QTest::newRow("IPv6") << "::1" << 9000 << "http://[::1]:9000/";
        QTest::newRow("IPv6 in brackets") << "[::1]" << -1 << "";
        QTest::newRow("slash") << "evil/path" << -1 << "";
        QTest::newRow("port and path") << "127.0.0.1:80/RPC2?" << 9000 << "";
        QTest::newRow("user part") << "me@evil" << -1 << "";
        QTest::newRow("query") << "x?y=1" << -1 << "";
        QTest::newRow("fragment") << "x#y" << -1 << "";
        QTest::newRow("percent") << "x%2fy" << -1 << "";
        QTest::newRow("empty") << "" << -1 << "";
        QTest::newRow("undecodable bytes") << QString::fromUtf8("v5.\xff\xff\xff\xff") << -1 << "";
        QTest::newRow("label of 64 bytes") << QString(64, QLatin1Char('a')) + ".local" << -1 << "";
        QTest::newRow("blank") << "my orvo.local" << -1 << "";
        QTest::newRow("trailing blank") << "127.0.0.1 " << -1 << "";
        QTest::newRow("markup") << "<img src=/x>.local" << -1 << "";
        QTest::newRow("IDN") << QString::fromUtf8("m\xc3\xbcller.local") << -1 << "";
    }

    void the_address_is_the_host_or_nothing()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        const QUrl url = http_url(host, port);
        QTEST(url.toString(QUrl::FullyEncoded), "url");
        // An accepted address must give exactly the root path and no user part, query or fragment,
        // so nothing in the host string spilled into another part of the URL.
        if (!url.isEmpty()) {
            QCOMPARE(url.path(), QStringLiteral("/"));
            QVERIFY(url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment());
        }
    }
};

QTEST_GUILESS_MAIN(TestHttpUrl)
#include "tst_httpurl.moc"
