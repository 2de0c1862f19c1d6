// Values of the MQTT view in its trend and watch table, against a real broker and the emulator
// publishing: chosen in the view's tree, sampled as they arrive, a text payload refused for the
// trend, the table's lists kept between runs, and a stopped broker ending the lines with a gap
// and marking the table stale.
#include "app/MqttValueFeed.h"
#include "connection/SettingsStore.h"
#include "support/Emulator.h"
#include "support/MqttBroker.h"
#include "watch/TrendWindow.h"
#include "watch/WatchSession.h"
#include "watch/WatchTableModel.h"
#include "watch/WatchTableWindow.h"
#include "widgets/MessageBoxes.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QProcess>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

namespace {

constexpr int WAIT_MS = 20000;
const QString BASE = QStringLiteral("hall/orvo05");
const QString TEMPERATURE = QStringLiteral("core_temperature");
const QString OUTPUT = QStringLiteral("O_7");
const QString LABEL = QStringLiteral("label");  // published by the test, as text

}  // namespace

class TestMqttFeed : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void text_payload_is_refused_for_the_trend_and_kept_in_the_table();
    void values_reach_trend_and_table_and_end_with_a_gap();

private:
    void connect_view(MqttWindow &window);
    void choose(MqttWindow &window, const QStringList &ios);
    // The IO's last payload as it came, whatever format the view shows it in.
    static QString payload(MqttWindow &window, const QString &io);
    // The newest sample of the trace with a value, or nothing.
    static std::optional<double> last_value(const TrendBuffer &buffer, int trace);

    QTemporaryDir config_;
    MqttBroker broker_;
    Emulator emulator_;
    QStringList warnings_;
};

void TestMqttFeed::initTestCase()
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    if (!QFile::exists(QStringLiteral("/usr/sbin/mosquitto")))
        QSKIP("Mosquitto is not installed (scripts/packages.txt has it)");
    QVERIFY(broker_.start());
    QVERIFY(emulator_.start());
    emulator_.control(QStringLiteral("update_config"), {broker_.emulator_config(BASE)});
    MessageBoxes::set_answerer([this](MessageBoxes::Kind, const QString &, const QString &text) {
        warnings_ << text;
        return QMessageBox::Ok;
    });
}

// Every test starts without the lists an earlier one left.
void TestMqttFeed::init()
{
    WatchSession().save(settings(), MqttValueFeed::session_key());
}

void TestMqttFeed::connect_view(MqttWindow &window)
{
    window.findChild<QLineEdit *>(QStringLiteral("txt_broker_address"))->setText(QStringLiteral("127.0.0.1"));
    window.findChild<QSpinBox *>(QStringLiteral("sbx_port"))->setValue(broker_.port());
    window.findChild<QLineEdit *>(QStringLiteral("txt_username"))->setText(broker_.user());
    window.findChild<QLineEdit *>(QStringLiteral("txt_password"))->setText(broker_.password());
    if (!window.bases().contains(BASE))
        QVERIFY(window.add_base(BASE));
    window.connect_broker();
    QTRY_VERIFY_WITH_TIMEOUT(!window.model().value_text(BASE, TEMPERATURE).isEmpty(), WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(!window.model().value_text(BASE, OUTPUT).isEmpty(), WAIT_MS);
}

// Selects the IOs' rows in the view's tree, as a user does with Ctrl and the mouse.
void TestMqttFeed::choose(MqttWindow &window, const QStringList &ios)
{
    auto *tree = window.findChild<QTreeView *>(QStringLiteral("tre_values"));
    tree->selectionModel()->clearSelection();
    for (const QString &io : ios)
        tree->selectionModel()->select(window.model().find(BASE, io), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QVERIFY(window.add_to_trend_action()->isEnabled());
}

QString TestMqttFeed::payload(MqttWindow &window, const QString &io)
{
    return QString::fromUtf8(window.model().find(BASE, io).data(MqttTreeModel::PayloadRole).toByteArray());
}

std::optional<double> TestMqttFeed::last_value(const TrendBuffer &buffer, int trace)
{
    const int last = buffer.sample_count() - 1;
    return last >= 0 ? buffer.value(trace, last) : std::nullopt;
}

void TestMqttFeed::text_payload_is_refused_for_the_trend_and_kept_in_the_table()
{
    // Any client of the broker may publish on a controller's topics; retained, so that the view
    // has it as soon as it subscribes.
    const int published = QProcess::execute(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, paho.mqtt.publish as p; p.single(sys.argv[1], sys.argv[2], retain=True, hostname='127.0.0.1', "
                        "port=int(sys.argv[3]), auth={'username': sys.argv[4], 'password': sys.argv[5]})"),
         BASE + QStringLiteral("/io/") + LABEL, QStringLiteral("<b>Halle 2</b>"), QString::number(broker_.port()), broker_.user(),
         broker_.password()});
    QCOMPARE(published, 0);
    MqttWindow window;
    auto feed = std::make_unique<MqttValueFeed>(&window);
    connect_view(window);
    QTRY_VERIFY_WITH_TIMEOUT(!window.model().value_text(BASE, LABEL).isEmpty(), WAIT_MS);

    warnings_.clear();
    choose(window, {LABEL, TEMPERATURE});
    window.add_to_trend_action()->trigger();
    QCOMPARE(warnings_.size(), 1);
    QVERIFY(warnings_.first().contains(QStringLiteral("label of hall/orvo05 (\"<b>Halle 2</b>\")")));
    QVERIFY(feed->trend());
    QCOMPARE(feed->trend()->buffer().trace_count(), 1);
    QCOMPARE(feed->trend()->buffer().trace(0).entry.name, MqttValueFeed::trace_key(BASE, TEMPERATURE));

    // The watch table shows any payload, as text.
    window.add_to_watch_table_action()->trigger();
    WatchTableModel *table = feed->watch_table()->model(feed->watch_table()->current_list());
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->index(0, WatchTableModel::ValueColumn).data().toString(), QStringLiteral("<b>Halle 2</b>"));

    // Its list, never saved, opens again with the next run, and its values come again.
    feed.reset();
    feed = std::make_unique<MqttValueFeed>(&window);
    feed->add_to_watch_table({});
    table = feed->watch_table()->model(feed->watch_table()->current_list());
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->index(1, WatchTableModel::DeviceColumn).data().toString(), BASE);
    QTRY_COMPARE_WITH_TIMEOUT(table->index(1, WatchTableModel::ValueColumn).data().toString(), payload(window, TEMPERATURE),
                              WAIT_MS);
}

void TestMqttFeed::values_reach_trend_and_table_and_end_with_a_gap()
{
    MqttWindow window;
    MqttValueFeed feed(&window);
    connect_view(window);
    choose(window, {TEMPERATURE, OUTPUT});
    window.add_to_trend_action()->trigger();
    window.add_to_watch_table_action()->trigger();
    TrendWindow *trend = feed.trend();
    QVERIFY(trend && trend->isVisible());
    QCOMPARE(trend->windowTitle(), QStringLiteral("MQTT trend"));
    const TrendBuffer &buffer = trend->buffer();
    QCOMPARE(buffer.trace_count(), 2);
    WatchTableModel *table = feed.watch_table()->model(feed.watch_table()->current_list());
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->index(0, WatchTableModel::DeviceColumn).data().toString(), BASE);

    // Arrivals become samples at their arrival times, the lines carried on between them.
    const int before = buffer.sample_count();
    QTRY_VERIFY_WITH_TIMEOUT(buffer.sample_count() >= before + 5, WAIT_MS);
    const int last = buffer.sample_count() - 1;
    QCOMPARE(QString::number(*buffer.value(0, last)), payload(window, TEMPERATURE));
    QCOMPARE(QString::number(*buffer.value(1, last)), payload(window, OUTPUT));
    QVERIFY(buffer.time_at(last) <= QDateTime::currentMSecsSinceEpoch());
    QTRY_COMPARE_WITH_TIMEOUT(table->index(0, WatchTableModel::ValueColumn).data().toString(), payload(window, TEMPERATURE),
                              WAIT_MS);
    QVERIFY(!table->index(0, WatchTableModel::AgeColumn).data().toString().isEmpty());

    // The broker goes away: the lines end with a gap, and the table's values are old.
    broker_.stop();
    QTRY_COMPARE_WITH_TIMEOUT(buffer.gap_at(buffer.sample_count() - 1), TrendBuffer::Gap::SourceLost, WAIT_MS);
    QVERIFY(table->index(0, WatchTableModel::ValueColumn).data(WatchTableModel::BrokerStaleRole).toBool());
    const int at_gap = buffer.sample_count();
    QTest::qWait(600);
    QCOMPARE(buffer.sample_count(), at_gap);  // no line is carried on through the outage

    // It comes back: new values start new lines, and the table is current again.
    QVERIFY(broker_.restart());
    QTRY_VERIFY_WITH_TIMEOUT(buffer.sample_count() > at_gap && last_value(buffer, 0).has_value(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!table->index(0, WatchTableModel::ValueColumn).data(WatchTableModel::BrokerStaleRole).toBool(),
                             WAIT_MS);
}

QTEST_MAIN(TestMqttFeed)
#include "tst_mqttfeed.moc"
