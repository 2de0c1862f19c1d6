// The MQTT client against a real Mosquitto broker with the emulator publishing as a controller.
#include "mqtt/MqttSession.h"
#include "mqtt/MqttTreeModel.h"
#include "support/Emulator.h"
#include "support/MqttBroker.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

namespace {

// Upper bound for every wait on the broker, the emulator or the network; the retry delays in
// settings are far shorter, so several attempts fit in one wait.
constexpr int WAIT_MS = 20000;
const QString BASE = QStringLiteral("plant/hall 1/orvo01");

}  // namespace

class TestMqtt : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void values_arrive_over_tls();
    void broker_goes_away_and_comes_back();
    void every_address_of_a_name_is_tried_data();
    void every_address_of_a_name_is_tried();
    void no_address_answers();
    void wrong_password_is_refused();
    void certificate_that_does_not_match_data();
    void certificate_that_does_not_match();
    void set_output_only_when_allowed();
    void flood_keeps_the_latest_value_per_topic();

private:
    // Client settings for the shared broker: the TLS port and its CA file when tls is set, the
    // plain port and no CA otherwise. Retries start at 200 ms and are capped at 1000 ms, so
    // reconnects happen well within WAIT_MS.
    MqttBrokerSettings settings(bool tls) const;
    // The emulator's publisher, pointed at the broker.
    void publish_from_emulator(bool tls, int write_outputs);
    // Polls the model every 50 ms until the IO has a row that is not stale and returns its text;
    // on timeout it returns "(no value)", which callers tell apart by the leading parenthesis.
    QString wait_for_value(const MqttTreeModel &model, const QString &io, int timeout_ms = WAIT_MS);

    // Started once in initTestCase and shared by every test; some tests stop and restart it.
    MqttBroker broker_;
    Emulator emulator_;
};

void TestMqtt::initTestCase()
{
    // Skips the whole class, rather than failing, when the broker program is absent.
    if (!QFile::exists(QStringLiteral("/usr/sbin/mosquitto")))
        QSKIP("Mosquitto is not installed (scripts/packages.txt has it)");
    QVERIFY(broker_.start());
    // --demo: its inputs move, so that their changes are published as events.
    QVERIFY(emulator_.start({QStringLiteral("--demo"), QStringLiteral("--mqtt-cafile"), broker_.ca_file()}));
}

MqttBrokerSettings TestMqtt::settings(bool tls) const
{
    MqttBrokerSettings s;
    s.host = "127.0.0.1";
    s.port = tls ? broker_.tls_port() : broker_.port();
    s.tls = tls;
    s.ca_file = tls ? broker_.ca_file().toStdString() : std::string();
    s.user = broker_.user().toStdString();
    s.password = broker_.password().toStdString();
    s.first_retry_ms = 200;
    s.max_retry_ms = 1000;
    return s;
}

void TestMqtt::publish_from_emulator(bool tls, int write_outputs)
{
    // A nonzero write_outputs makes the emulator config allow setting outputs over MQTT.
    QVariantMap config = broker_.emulator_config(BASE, tls, write_outputs != 0);
    config.insert(QStringLiteral("mqttclient_id"), QStringLiteral("orvo01"));
    emulator_.control(QStringLiteral("update_config"), {config});
}

QString TestMqtt::wait_for_value(const MqttTreeModel &model, const QString &io, int timeout_ms)
{
    QDeadlineTimer deadline(timeout_ms);
    while (!deadline.hasExpired()) {
        if (model.find(BASE, io).isValid() && !model.stale(BASE, io))
            return model.value_text(BASE, io);
        QTest::qWait(50);
    }
    return QStringLiteral("(no value)");
}

void TestMqtt::values_arrive_over_tls()
{
    publish_from_emulator(true, 0);
    MqttSession session;
    MqttTreeModel model;
    model.follow(&session);
    QSignalSpy batches(&session, &MqttSession::values_arrived);
    // set_bases returns the bases it refused: the wildcard base is rejected, the plain one kept,
    // and the model takes the accepted list from session.bases().
    QCOMPARE(session.set_bases({BASE, QStringLiteral("bad/+")}), QStringList{QStringLiteral("bad/+")});
    model.set_bases(session.bases());
    session.open(settings(true));
    // The status text is printed on failure, so a timeout shows why no connection came up.
    QTRY_VERIFY2_WITH_TIMEOUT(session.status().state == MqttClient::State::Connected,
                              qPrintable(MqttSession::status_text(session.status())), WAIT_MS);
    QCOMPARE(wait_for_value(model, QStringLiteral("O_1")), QStringLiteral("0"));
    QCOMPARE(wait_for_value(model, QStringLiteral("core_temperature")).isEmpty(), false);
    // More than 40 rows under the controller shows the whole periodic set arrived, not just the
    // two values read.
    QVERIFY(model.rowCount(model.find(BASE, {})) > 40);
    // The emulator's inputs move: their changes come as events.
    QTRY_VERIFY_WITH_TIMEOUT(model.data(model.find(BASE, QStringLiteral("core_io_cycle")).siblingAtColumn(MqttTreeModel::KindColumn))
                                 == QStringLiteral("event"),
                             WAIT_MS);
    // Batches, not messages: a second of about 50 periodic values and the events came in few.
    QTest::qWait(1200);
    // Counts values_arrived signals over 1.2 s; at most 40 shows that values come grouped rather
    // than one signal per message.
    QVERIFY2(batches.size() <= 40, qPrintable(QString::number(batches.size())));
}

void TestMqtt::broker_goes_away_and_comes_back()
{
    publish_from_emulator(false, 0);
    MqttSession session;
    MqttTreeModel model;
    model.follow(&session);
    session.set_bases({BASE});
    model.set_bases(session.bases());
    session.open(settings(false));
    // Any real value passes; the check only rules out the timeout text, which starts with '('.
    QVERIFY(!wait_for_value(model, QStringLiteral("O_1")).startsWith(QLatin1Char('(')));

    QSignalSpy states(&session, &MqttSession::status_changed);
    broker_.stop();
    // With the broker gone, the last value stays in the model, marked stale rather than removed.
    QTRY_VERIFY_WITH_TIMEOUT(model.stale(BASE, QStringLiteral("O_1")), WAIT_MS);
    const auto status = session.status();
    QCOMPARE(int(status.state), int(MqttClient::State::Disconnected));
    // A positive retry delay means a reconnect is scheduled, and the status text announces it.
    QVERIFY(status.retry_in_ms > 0);
    QVERIFY(MqttSession::status_text(status).contains(QStringLiteral("next attempt")));
    QCOMPARE(model.value_text(BASE, QStringLiteral("O_1")), QStringLiteral("0"));  // kept, marked stale

    QVERIFY(broker_.restart());
    // No call reopens the session: it reconnects by itself and the value becomes fresh again.
    QCOMPARE(wait_for_value(model, QStringLiteral("O_1")), QStringLiteral("0"));
    QCOMPARE(int(session.status().state), int(MqttClient::State::Connected));
}

void TestMqtt::every_address_of_a_name_is_tried_data()
{
    // The broker listens on 127.0.0.1 only; 127.0.0.2 and ::1 refuse its port.
    QTest::addColumn<QString>("host");
    QTest::addColumn<QStringList>("addresses");  // empty: the system's resolver
    // The resolver hands out the addresses in this order; the client has to move past the first to
    // reach 127.0.0.1.
    QTest::newRow("refusing address first") << "broker.test" << QStringList{"127.0.0.2", "127.0.0.1"};
    QTest::newRow("IPv6 loopback first") << "broker.test" << QStringList{"::1", "127.0.0.1"};
    QTest::newRow("silent address first") << "silent" << QStringList{"127.0.0.2", "127.0.0.1"};
    // On a machine whose localhost is ::1 first, this is the name that never connected.
    QTest::newRow("the system's localhost") << "localhost" << QStringList{};
}

void TestMqtt::every_address_of_a_name_is_tried()
{
    QFETCH(QString, host);
    QFETCH(QStringList, addresses);
    // "silent": 127.0.0.2 accepts the connection on the broker's port and never answers.
    QTcpServer silent;
    if (host == QLatin1String("silent"))
        QVERIFY2(silent.listen(QHostAddress(QStringLiteral("127.0.0.2")), quint16(broker_.port())), qPrintable(silent.errorString()));
    LatestValues values;
    MqttClient client(values, {});
    // With an empty list the client keeps its own resolver; otherwise the lambda ignores host,
    // port and error text and returns the fixed addresses.
    if (!addresses.isEmpty())
        client.set_resolver([addresses](const std::string &, int, std::string &) {
            std::vector<std::string> list;
            for (const QString &address : addresses)
                list.push_back(address.toStdString());
            return list;
        });
    MqttBrokerSettings s = settings(false);
    s.host = host.toStdString();
    s.connect_timeout_ms = 1000;
    client.start(s);
    QTRY_COMPARE_WITH_TIMEOUT(int(client.status().state), int(MqttClient::State::Connected), WAIT_MS);
}

void TestMqtt::no_address_answers()
{
    MqttSession session;
    // Both addresses refuse the port, so every attempt fails and a retry is scheduled.
    session.set_resolver([](const std::string &, int, std::string &) { return std::vector<std::string>{"127.0.0.2", "::1"}; });
    MqttBrokerSettings s = settings(false);
    s.host = "broker.test";
    session.open(s);
    QTRY_VERIFY_WITH_TIMEOUT(session.status().retry_in_ms > 0, WAIT_MS);
    const QString text = MqttSession::status_text(session.status());
    // The status text must name the host, each address with its own error, and the coming attempt.
    for (const QString &part : {QStringLiteral("broker.test"), QStringLiteral("127.0.0.2: Connection refused"), QStringLiteral("::1: Connection refused"),
                                QStringLiteral("next attempt")})
        QVERIFY2(text.contains(part), qPrintable(text));

    // A name without any address says so, and is tried again later.
    s.host = "no-such-host.invalid";
    // A separate session with the default resolver; the .invalid top-level domain is reserved and
    // never resolves.
    MqttSession unknown;
    unknown.open(s);
    QTRY_VERIFY_WITH_TIMEOUT(unknown.status().retry_in_ms > 0, WAIT_MS);
    QVERIFY2(MqttSession::status_text(unknown.status()).contains(QStringLiteral("cannot resolve no-such-host.invalid")),
             qPrintable(MqttSession::status_text(unknown.status())));
}

void TestMqtt::wrong_password_is_refused()
{
    MqttSession session;
    MqttBrokerSettings s = settings(false);
    s.password = "wrong";
    session.open(s);
    // A refused login ends in the Refused state, not in Disconnected.
    QTRY_COMPARE_WITH_TIMEOUT(int(session.status().state), int(MqttClient::State::Refused), WAIT_MS);
    const QString text = MqttSession::status_text(session.status());
    QVERIFY2(text.contains(QStringLiteral("not authorised")) && text.contains(QStringLiteral("password")), qPrintable(text));
    // The text explains the cause without echoing the password that was given.
    QVERIFY(!text.contains(QStringLiteral("wrong")));
}

void TestMqtt::certificate_that_does_not_match_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("own_ca");
    QTest::addColumn<QString>("reason");
    // With own_ca the other broker's CA is trusted, so only the name check fails; without it the
    // chain itself is refused and the reason is just "certificate".
    QTest::newRow("other host name") << "localhost" << true << "hostname mismatch";
    QTest::newRow("address not named") << "127.0.0.1" << true << "IP address mismatch";
    QTest::newRow("CA not trusted") << "127.0.0.1" << false << "certificate";
}

void TestMqtt::certificate_that_does_not_match()
{
    QFETCH(QString, host);
    QFETCH(bool, own_ca);
    QFETCH(QString, reason);
    // A broker whose certificate names only another host.
    MqttBroker other;
    QVERIFY(other.start({QStringLiteral("--server-name"), QStringLiteral("DNS:broker.example.test")}));
    MqttSession session;
    MqttBrokerSettings s = settings(true);
    s.host = host.toStdString();
    s.port = other.tls_port();
    // An empty ca_file means the other broker's CA is not supplied to the client.
    s.ca_file = own_ca ? other.ca_file().toStdString() : std::string();
    session.open(s);
    QTRY_VERIFY2_WITH_TIMEOUT(session.status().failure == MqttClient::Failure::Certificate,
                              qPrintable(MqttSession::status_text(session.status())), WAIT_MS);
    const QString text = MqttSession::status_text(session.status());
    QVERIFY2(text.contains(QStringLiteral("certificate was refused")) && text.contains(reason), qPrintable(text));
    QCOMPARE(int(session.status().state), int(MqttClient::State::Disconnected));
}

void TestMqtt::set_output_only_when_allowed()
{
    // One pass with setting outputs forbidden in the emulator, one with it allowed, each with a
    // fresh session and model.
    for (const int allowed : {0, 1}) {
        publish_from_emulator(false, allowed);
        MqttSession session;
        MqttTreeModel model;
        model.follow(&session);
        session.set_bases({BASE});
        model.set_bases(session.bases());
        session.open(settings(false));
        // Waiting for O_5's first value makes sure the session is connected and following BASE
        // before anything is set.
        QCOMPARE(wait_for_value(model, QStringLiteral("O_5")), QStringLiteral("0"));
        if (allowed)  // the emulator subscribes to its set topic once it is connected
            QTRY_VERIFY_WITH_TIMEOUT(emulator_.control(QStringLiteral("mqtt_status")).toMap().value(QStringLiteral("set_subscribed")).toBool(),
                                     WAIT_MS);
        else
            QTest::qWait(500);  // time in which a wrong subscription would be made
        // The emulator's count of set requests it took, read before sending so that the change can
        // be measured.
        const int sets_before = emulator_.control(QStringLiteral("mqtt_status")).toMap().value(QStringLiteral("sets")).toInt();
        QString error;
        // The session accepts this request in both passes; only the emulator's setting decides
        // whether it has an effect.
        QVERIFY2(session.set_output(BASE, QStringLiteral("O_5"), QStringLiteral("1"), &error), qPrintable(error));
        // An IO name containing a slash, and a base the session does not follow, are refused.
        QVERIFY(!session.set_output(BASE, QStringLiteral("O_5/x"), QStringLiteral("1"), &error));
        QVERIFY(!session.set_output(QStringLiteral("other"), QStringLiteral("O_5"), QStringLiteral("1"), &error));
        if (allowed) {
            // The new value arrives through the emulator's own publication, and its set counter
            // grows by exactly one; O_5 is then set back to 0.
            QTRY_COMPARE_WITH_TIMEOUT(model.value_text(BASE, QStringLiteral("O_5")), QStringLiteral("1"), WAIT_MS);
            QCOMPARE(emulator_.control(QStringLiteral("mqtt_status")).toMap().value(QStringLiteral("sets")).toInt(), sets_before + 1);
            QVERIFY(session.set_output(BASE, QStringLiteral("O_5"), QStringLiteral("0"), &error));
            QTRY_COMPARE_WITH_TIMEOUT(model.value_text(BASE, QStringLiteral("O_5")), QStringLiteral("0"), WAIT_MS);
        } else {
            QTest::qWait(2500);  // two periodic rounds
            // After two periodic rounds O_5 still reads 0 and the emulator counted no set, so the
            // request had no effect.
            QCOMPARE(model.value_text(BASE, QStringLiteral("O_5")), QStringLiteral("0"));
            QCOMPARE(emulator_.control(QStringLiteral("mqtt_status")).toMap().value(QStringLiteral("sets")).toInt(), sets_before);
        }
    }
}

void TestMqtt::flood_keeps_the_latest_value_per_topic()
{
    emulator_.control(QStringLiteral("update_config"), {QVariantMap{{QStringLiteral("mqtt"), 0}}});
    const QString base = QStringLiteral("flood");
    MqttSession reader;
    reader.set_bases({base});
    reader.open(settings(false));
    // The writer client needs a value store but never reads from it.
    LatestValues unused;
    MqttClient writer(unused, {});
    writer.start(settings(false));
    QTRY_COMPARE_WITH_TIMEOUT(int(reader.status().state), int(MqttClient::State::Connected), WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(int(writer.status().state), int(MqttClient::State::Connected), WAIT_MS);
    // The reader's subscriptions take effect at the broker some time after it connected: publish
    // until it hears, then until nothing more arrives, and count from there.
    QDeadlineTimer ready(WAIT_MS);
    // Publishes a ready message every 50 ms until the reader has counted one.
    while (reader.received() == 0 && !ready.hasExpired()) {
        QVERIFY(writer.publish("flood/io/ready", "1"));
        QThread::msleep(50);
    }
    QVERIFY2(reader.received() > 0, "the reader's subscriptions never took effect");
    // Waits until the received count stays the same over 200 ms, so late ready messages do not
    // fall into the counts below.
    for (quint64 seen = 0; seen != reader.received();) {
        seen = reader.received();
        QThread::msleep(200);
    }
    // Empties what has collected so far, so the flood starts from an empty batch.
    reader.take_batch();
    const quint64 received_before = reader.received();
    const quint64 dropped_before = reader.dropped();

    QSignalSpy batches(&reader, &MqttSession::values_arrived);
    // COUNT values spread over counter_0 to counter_9 by i % 10, so counter_n ends at COUNT - 10 +
    // n, e.g. counter_3 at 19993.
    constexpr int COUNT = 20000;
    const std::string big(1 << 20, 'x');
    // Without the event loop the reader takes no batch: the flood must collapse to one value each.
    for (int i = 0; i < COUNT; ++i)
        QVERIFY(writer.publish("flood/io/counter_" + std::to_string(i % 10), std::to_string(i)));
    // A 1 MiB payload, kept cut to DEFAULT_MAX_PAYLOAD in the value, with full_size recording the
    // whole length.
    QVERIFY(writer.publish("flood/io/big", big));
    QVERIFY(writer.publish("flood/io/binary", std::string("\x00\xff\xfe", 3)));
    QVERIFY(!writer.publish("flood/io/+", "plus"));  // wildcards are for filters, never sent
    // This reaches the reader and is counted as received, but it names no IO and ends up counted
    // as ignored.
    QVERIFY(writer.publish("flood/io/", "no name"));  // matches the filter, names no IO
    QDeadlineTimer deadline(WAIT_MS);
    // COUNT counter values plus big, binary and the nameless one; the wildcard publish never left
    // the writer.
    while (reader.received() < received_before + COUNT + 3 && !deadline.hasExpired())
        QThread::msleep(20);
    QCOMPARE(reader.received(), received_before + COUNT + 3);
    reader.take_batch();
    // No batch was taken while this thread slept, so one take produces one signal.
    QCOMPARE(batches.size(), 1);
    const auto values = batches.at(0).at(0).value<QVector<MqttValue>>();
    // Twelve values: ten counters, big and binary; the nameless message is not among them.
    QCOMPARE(values.size(), 12);
    // Each counter value replaced one still waiting for its topic: 20000 - 10 = 19990 are counted
    // as dropped.
    QCOMPARE(reader.dropped(), dropped_before + COUNT - 10);
    QCOMPARE(reader.ignored(), quint64(1));
    for (const MqttValue &value : values) {
        if (value.topic.io == QLatin1String("big")) {
            QCOMPARE(value.full_size, qint64(1 << 20));
            QCOMPARE(value.payload.size(), int(LatestValues::DEFAULT_MAX_PAYLOAD));
            QVERIFY(MqttTopicRules::payload_text(value.payload, value.full_size).endsWith(QStringLiteral("(1048576 bytes)")));
        } else if (value.topic.io == QLatin1String("binary")) {
            QVERIFY(MqttTopicRules::payload_text(value.payload, value.full_size).startsWith(QStringLiteral("binary: 00 ff fe")));
        } else {
            // mid(8) skips "counter_" to get the topic's number.
            const int n = value.topic.io.mid(8).toInt();
            QCOMPARE(value.payload, QByteArray::number(COUNT - 10 + n));
        }
    }

    // A batch of many topics reaches the model in slices, one per turn of the event loop; its
    // views hear of the new rows once, after the last slice.
    MqttTreeModel model;
    model.set_bases({base});
    model.follow(&reader);
    const QModelIndex controller = model.find(base, {});
    const int rows_before = model.rowCount(controller);
    // Enough values for two full slices and a remainder of 100.
    constexpr int MANY = 2 * MqttSession::SLICE_VALUES + 100;
    for (int i = 0; i < MANY; ++i)
        QVERIFY(writer.publish("flood/io/many_" + std::to_string(i), std::to_string(i)));
    deadline.setRemainingTime(WAIT_MS);
    while (reader.received() < received_before + COUNT + 3 + MANY && !deadline.hasExpired())
        QThread::msleep(20);
    QVector<int> slices;
    // Each slice records its size and checks that the model's row count has not changed yet.
    connect(&reader, &MqttSession::values_arrived, this, [&](const QVector<MqttValue> &slice) {
        slices << slice.size();
        QCOMPARE(model.rowCount(controller), rows_before);
    });
    QSignalSpy handed_on(&reader, &MqttSession::batch_handed_on);
    // batch_handed_on fires after the last slice; waiting on it runs the event loop that delivers
    // the slices.
    QVERIFY(handed_on.wait(WAIT_MS));
    QCOMPARE(slices, (QVector<int>{MqttSession::SLICE_VALUES, MqttSession::SLICE_VALUES, 100}));
    // Only after the final slice does the row count rise, by MANY.
    QCOMPARE(model.rowCount(controller), rows_before + MANY);
    QCOMPARE(model.value_text(base, QStringLiteral("many_%1").arg(MANY - 1)), QString::number(MANY - 1));
}

QTEST_GUILESS_MAIN(TestMqtt)
#include "tst_mqtt.moc"
