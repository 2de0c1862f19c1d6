/*
 * Tests the XML-RPC codec on hand-built response bodies and the ServerProxy client against an
 * emulator that is started once for the whole class. Most tests come as a _data function that
 * lists rows and a test function that fetches one row per run. The codec tests check the exact
 * QVariant type of each decoded value, rejection of malformed answers with ProtocolError, and the
 * byte offset named in error texts. The network tests call over both a TCP and a Unix-socket
 * record and use emulator_.control to change the version, make the peer misbehave or slow it down;
 * each such change is undone before the test ends, so later tests again see version "1.4.2" and no
 * delay.
 */
#include "connection/HttpTransport.h"
#include "connection/RemoteError.h"
#include "connection/ServerProxy.h"
#include "connection/XmlRpcCodec.h"
#include "support/Emulator.h"

#include <QDateTime>
#include <QtTest>

#include <cerrno>
#include <cstring>

// The codec on hand-written answers, and the client against the emulator, whose XML-RPC
// implementation is Python's own.
class TestXmlRpc : public QObject {
    Q_OBJECT

    Emulator emulator_;

    // Wraps one <value> element in a complete methodResponse with a single param. The prefix
    // before the value is 56 bytes long, which the truncated rows below rely on.
    static QByteArray response(const QByteArray &value)
    {
        return "<?xml version='1.0'?>\n<methodResponse>\n<params>\n<param>\n" + value + "\n</param>\n</params>\n</methodResponse>\n";
    }

private slots:
    // A failure here stops the remaining tests, since every network test needs the emulator.
    void initTestCase() { QVERIFY(emulator_.start()); }

    void decode_values_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("int") << response("<value><int>-7</int></value>") << QVariant(-7);
        QTest::newRow("i4") << response("<value><i4>12</i4></value>") << QVariant(12);
        // 8589934592 is 2 to the 33rd power and does not fit in 32 bits, so the expected value is
        // a qlonglong; decode_values compares userType, so an int or double result would fail this
        // row.
        QTest::newRow("i8") << response("<value><i8>8589934592</i8></value>") << QVariant(8589934592LL);
        QTest::newRow("boolean") << response("<value><boolean>1</boolean></value>") << QVariant(true);
        // A value without a type element is a string, and its surrounding blanks must be kept, not
        // trimmed.
        QTest::newRow("untyped string keeps blanks") << response("<value> a b </value>") << QVariant(QStringLiteral(" a b "));
        // The raw bytes are the UTF-8 encoding of the letter in the expected QString, so the
        // decoder must read the body as UTF-8 and resolve the three entities.
        QTest::newRow("string entities") << response("<value><string>&lt;&amp;&gt; \xc3\xa4</string></value>")
                                         << QVariant(QStringLiteral("<&> \u00e4"));
        QTest::newRow("empty string") << response("<value><string/></value>") << QVariant(QString(""));
        QTest::newRow("double") << response("<value><double>2.5</double></value>") << QVariant(2.5);
        // The decoder must skip line breaks inside base64 content, including leading and trailing
        // ones.
        QTest::newRow("base64 with line breaks") << response("<value><base64>\nAAEC\n/w==\n</base64></value>")
                                                 << QVariant(QByteArray("\x00\x01\x02\xff", 4));
        // Every byte value from 0 to 255 appears once. Its base64 text is 344 characters long,
        // which is 86 groups of 4.
        QByteArray all_bytes(256, '\0');
        for (int i = 0; i < all_bytes.size(); ++i)
            all_bytes[i] = static_cast<char>(i);
        QByteArray broken = all_bytes.toBase64();
        // Each insertion grows the array by one, and the next break goes 8 further, so a newline
        // follows every 7 original characters. The breaks therefore fall in the middle of the
        // 4-character base64 groups.
        for (int at = 7; at < broken.size(); at += 8)
            broken.insert(at, '\n');
        QTest::newRow("base64 broken at odd places") << response("<value><base64>" + broken + "</base64></value>")
                                                     << QVariant(all_bytes);
        // <nil/> decodes to an invalid QVariant, whose userType differs from every real type.
        QTest::newRow("nil") << response("<value><nil/></value>") << QVariant();
        // A dateTime without a zone is expected as a QDateTime built from date and time alone,
        // that is, in local time.
        QTest::newRow("dateTime") << response("<value><dateTime.iso8601>20261216T08:01:02</dateTime.iso8601></value>")
                                  << QVariant(QDateTime(QDate(2026, 12, 16), QTime(8, 1, 2)));
        QTest::newRow("array of mixed") << response("<value><array><data><value><int>1</int></value><value>x</value></data></array></value>")
                                        << QVariant(QVariantList{1, QStringLiteral("x")});
        QTest::newRow("struct") << response("<value><struct><member><name>a</name><value><boolean>0</boolean></value></member></struct></value>")
                                << QVariant(QVariantMap{{QStringLiteral("a"), false}});
    }

    void decode_values()
    {
        QFETCH(QByteArray, body);
        QFETCH(QVariant, expected);
        const QVariant value = xmlrpc::decode_response(body);
        // QVariant equality can hold across different numeric types, so the type is checked on its
        // own before the values are compared.
        QCOMPARE(value.userType(), expected.userType());
        QCOMPARE(value, expected);
    }

    void decode_fault()
    {
        try {
            // encode_fault builds a complete fault answer; decoding it must throw XmlRpcFault
            // carrying the code and the text, not return a value.
            xmlrpc::decode_response(xmlrpc::encode_fault(3, QStringLiteral("no such file")));
            QFAIL("no fault");
        } catch (const XmlRpcFault &fault) {
            QCOMPARE(fault.code(), 3);
            QCOMPARE(fault.fault_string(), QStringLiteral("no such file"));
        }
    }

    void decode_rejects_garbage_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not xml") << QByteArray("this is not XML {");
        QTest::newRow("html page") << QByteArray("<html><body><h1>502 Bad Gateway</h1></body></html>");
        // The response prefix is 56 bytes, so cutting at 70 keeps "<value><string" and ends inside
        // an unclosed tag.
        QTest::newRow("truncated") << response("<value><string>abc</string></value>").left(70);
        QTest::newRow("unknown type") << response("<value><float>1</float></value>");
        QTest::newRow("bad int") << response("<value><int>12x</int></value>");
        QTest::newRow("bad boolean") << response("<value><boolean>yes</boolean></value>");
        // The 20-digit number is larger than the largest signed 64-bit value, which has 19 digits,
        // so it must fail rather than wrap or turn into a double.
        QTest::newRow("int beyond 64 bits") << response("<value><int>99999999999999999999</int></value>");
        QTest::newRow("text beside type") << response("<value>x<int>1</int></value>");
        QTest::newRow("two values") << response("<value><int>1</int><int>2</int></value>");
        QTest::newRow("array without data") << response("<value><array><value>1</value></array></value>");
        QTest::newRow("member without name") << response("<value><struct><member><value>1</value></member></struct></value>");
        QTest::newRow("fault without code") << QByteArray("<methodResponse><fault><value><struct></struct></value></fault></methodResponse>");
        QTest::newRow("trailing element") << response("<value>1</value>") + "<x/>";
        // A document type with an internal entity must be refused, not expanded into the value.
        QTest::newRow("doctype entity")
            << QByteArray("<!DOCTYPE m [<!ENTITY a \"aaaaaaaaaa\">]><methodResponse><params><param><value>&a;</value></param></params></methodResponse>");
        // 200 levels are opened and never closed, so the row expects ProtocolError whether the
        // depth limit or the unexpected end stops the decoder first.
        QByteArray deep;
        for (int i = 0; i < 200; ++i)
            deep += "<value><array><data>";
        QTest::newRow("deep nesting") << response(deep);
    }

    void decode_rejects_garbage()
    {
        QFETCH(QByteArray, body);
        // No exception, or an exception of any other type, fails the row.
        QVERIFY_EXCEPTION_THROWN(xmlrpc::decode_response(body), ProtocolError);
    }

    // The error names the offset of the fault from the start of the answer; `marker` is the
    // text found there (empty: the end of the answer).
    void decode_error_names_the_offset_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("marker");
        QTest::newRow("text at the start") << QByteArray("this is not XML {") << QByteArray("this");
        QTest::newRow("unknown type") << response("<value><float>1</float></value>") << QByteArray("<float>");
        QTest::newRow("bad int") << response("<value><int>12x</int></value>") << QByteArray("<int>");
        QTest::newRow("bad boolean") << response("<value><boolean>yes</boolean></value>") << QByteArray("<boolean>");
        QTest::newRow("trailing element") << response("<value>1</value>") + "<x/>" << QByteArray("<x/>");
        QTest::newRow("truncated") << response("<value><string>abc</string></value>").left(70) << QByteArray();
    }

    void decode_error_names_the_offset()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, marker);
        // The expected offset is the first occurrence of the marker: "this" in "this is not XML {"
        // gives 0, and the empty marker of the truncated row gives the full length, 70.
        const qsizetype offset = marker.isEmpty() ? body.size() : body.indexOf(marker);
        QVERIFY(offset >= 0);
        try {
            xmlrpc::decode_response(body);
            QFAIL("a bad answer was accepted");
        } catch (const ProtocolError &e) {
            // Only the " at byte N" suffix is fixed; the wording before it is free. The full text
            // is printed if the check fails.
            QVERIFY2(e.text().endsWith(QStringLiteral(" at byte %1").arg(offset)), qPrintable(e.text()));
        }
    }

    void encode_round_trip()
    {
        // The 1LL << 40 value is 1099511627776, which needs a 64-bit integer on the wire. The
        // string's quotes, CR LF and non-ASCII letter must all survive encoding.
        const QVariantMap value{{QStringLiteral("bytes"), QByteArray("\x00\xff", 2)},
                                {QStringLiteral("list"), QVariantList{1, 2.25, true, QStringLiteral("<&>\r\n\u00e4\"'")}},
                                {QStringLiteral("big"), 1LL << 40}};
        QCOMPARE(xmlrpc::decode_response(xmlrpc::encode_response(value)), QVariant(value));
        // The decoder accepts <nil/>, but the request encoder refuses an invalid QVariant argument
        // with std::invalid_argument.
        QVERIFY_EXCEPTION_THROWN(xmlrpc::encode_request(QStringLiteral("m"), {QVariant()}), std::invalid_argument);
    }

    // Python decodes what we send and we decode what Python answers, over both transports.
    void calls_over_tcp_and_unix_socket()
    {
        // The same checks run once for each transport, with a fresh proxy each time.
        for (auto record : {emulator_.tcp_record(), emulator_.unix_record()}) {
            auto proxy = create_server_proxy(record);
            QCOMPARE(proxy->call(QStringLiteral("version")).toString(), QStringLiteral("1.4.2"));
            const QByteArray image = proxy->call(QStringLiteral("get_procimg")).toByteArray();
            QCOMPARE(image.size(), 4096);
            QCOMPARE(static_cast<unsigned char>(image[255]), 255u);
            // Texts with markup and non-ASCII letters survive both directions.
            emulator_.control(QStringLiteral("set_version"), {QStringLiteral("<1.0.0> & \u00fc\u20ac\r\n")});
            QCOMPARE(proxy->call(QStringLiteral("version")).toString(), QStringLiteral("<1.0.0> & \u00fc\u20ac\r\n"));
            emulator_.control(QStringLiteral("set_version"), {QStringLiteral("1.4.2")});
        }
    }

    void multicall_keeps_order_and_faults()
    {
        auto proxy = create_server_proxy(emulator_.tcp_record());
        // Three calls go out in one request. Results come back in call order, and the fault of the
        // middle call does not stop the third.
        const auto results = proxy->multicall({{QStringLiteral("version"), {}},
                                               {QStringLiteral("no_such_method"), {}},
                                               {QStringLiteral("xmlmodus"), {}}});
        QCOMPARE(results.size(), 3);
        QVERIFY(results[0].ok());
        QCOMPARE(results[0].value.toString(), QStringLiteral("1.4.2"));
        QVERIFY(!results[1].ok());
        // A failed result carries its fault as a pair of code and text.
        QCOMPARE(results[1].fault->first, 1);
        QVERIFY(results[1].fault->second.contains(QStringLiteral("no_such_method")));
        QCOMPARE(results[2].value.toInt(), 4);
    }

    void bad_peers_fail_cleanly_data()
    {
        QTest::addColumn<QString>("misbehaviour");
        QTest::addColumn<QString>("kind");
        // The first column is the behaviour name sent to the emulator; the second is the kind_name
        // the resulting RemoteError must report.
        QTest::newRow("not xml") << "nonxml" << "ProtocolError";
        QTest::newRow("html page") << "html" << "ProtocolError";
        QTest::newRow("http error") << "http_error" << "ProtocolError";
        QTest::newRow("truncated") << "truncated" << "ConnectionResetError";
        QTest::newRow("closed") << "close" << "ConnectionResetError";
        QTest::newRow("fault") << "fault" << "Fault";
        QTest::newRow("huge") << "huge" << "TransportError";
    }

    void bad_peers_fail_cleanly()
    {
        QFETCH(QString, misbehaviour);
        for (auto record : {emulator_.tcp_record(), emulator_.unix_record()}) {
            auto proxy = create_server_proxy(record);
            // The response limit is set to 1 MiB so that the "huge" behaviour exceeds it and ends
            // as a TransportError.
            proxy->transport().set_max_response(1 << 20);
            emulator_.control(QStringLiteral("misbehave"), {misbehaviour, 1});
            try {
                proxy->call(QStringLiteral("version"));
                QFAIL("a bad answer was accepted");
            } catch (const RemoteError &e) {
                // QTEST compares against the "kind" column of the current data row.
                QTEST(e.kind_name(), "kind");
            }
            // The same proxy works again afterwards.
            QCOMPARE(proxy->call(QStringLiteral("version")).toString(), QStringLiteral("1.4.2"));
        }
    }

    void slow_peer_times_out()
    {
        auto record = emulator_.tcp_record();
        // The record's timeout of 1 is shorter than the delay of 4 set next, so the call must end
        // with TimeoutError.
        record.timeout = 1;
        auto proxy = create_server_proxy(record);
        emulator_.control(QStringLiteral("set_delay"), {4});
        try {
            proxy->call(QStringLiteral("version"));
            QFAIL("no timeout");
        } catch (const TransportError &e) {
            QCOMPARE(e.kind_name(), QStringLiteral("TimeoutError"));
        }
        // The delay is removed again; the same proxy must answer normally after its timeout.
        emulator_.control(QStringLiteral("set_delay"), {0});
        QCOMPARE(proxy->call(QStringLiteral("version")).toString(), QStringLiteral("1.4.2"));
    }

    // The address is only ever the host: text that would reach the service by another port
    // or path fails instead.
    void address_cannot_change_the_url_data()
    {
        QTest::addColumn<QString>("address");
        // %1 is filled with the emulator's real TCP port. Because the test sets record.port to 1,
        // a correctly built URL reaches nothing. The call could only succeed if the address text
        // itself put the real port into the URL.
        QTest::newRow("port and path") << QStringLiteral("127.0.0.1:%1/RPC2?");
        QTest::newRow("user part") << QStringLiteral("x@127.0.0.1:%1");
        QTest::newRow("blank") << QStringLiteral("127.0.0.1 ");
    }

    void address_cannot_change_the_url()
    {
        QFETCH(QString, address);
        auto record = emulator_.tcp_record();
        record.address = address.arg(emulator_.tcp_port());
        record.port = 1;
        // Whether the address is refused outright or leads to a failed connection, the call must
        // throw TransportError.
        QVERIFY_EXCEPTION_THROWN(create_server_proxy(record)->call(QStringLiteral("version")), TransportError);
    }

    void host_names_and_ipv6_literals()
    {
        auto record = emulator_.tcp_record();
        // A host name is resolved and called normally.
        record.address = QStringLiteral("localhost");
        QCOMPARE(create_server_proxy(record)->call(QStringLiteral("version")).toString(), QStringLiteral("1.4.2"));
        record.address = QStringLiteral("::1");
        // No call is made for ::1; only the URL is checked, which must put the IPv6 literal in
        // square brackets.
        QCOMPARE(create_server_proxy(record)->transport().url(), QStringLiteral("http://[::1]:%1/RPC2").arg(record.port));
    }

    // The message names the socket and the system's reason, not the HTTP URL's port 80.
    void nobody_listening_on_a_socket_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        // A missing path gives the ENOENT text. The test binary itself exists but is no socket,
        // which gives the ECONNREFUSED text.
        QTest::newRow("no such socket") << "/nonexistent/kelmond.sock" << QString::fromLocal8Bit(strerror(ENOENT));
        QTest::newRow("not a socket") << QCoreApplication::applicationFilePath() << QString::fromLocal8Bit(strerror(ECONNREFUSED));
    }

    void nobody_listening_on_a_socket()
    {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        auto record = emulator_.unix_record();
        record.address = path;
        try {
            create_server_proxy(record)->call(QStringLiteral("version"));
            QFAIL("no error");
        } catch (const TransportError &e) {
            // The whole message is compared, so its wording is fixed by this test.
            QCOMPARE(e.text(), QStringLiteral("Cannot connect to the Unix socket %1: %2").arg(path, reason));
        }
    }
};

// No GUI objects are used, so a QCoreApplication suffices.
QTEST_GUILESS_MAIN(TestXmlRpc)
#include "tst_xmlrpc.moc"
