// The MQTT view against a real broker and the emulator: setting an output only where allowed and
// confirmed, the report that the controller took it, and the broker's refusal as plain text.
#include "connection/ConnectionManager.h"
#include "iodata/IoDescriptionCache.h"
#include "mqtt/MqttWindow.h"
#include "support/Emulator.h"
#include "support/MqttBroker.h"
#include "widgets/MessageBoxes.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Up to 20 s covers the broker and emulator starting to publish. The view's own wait for a set
// report is 5 s.
constexpr int WAIT_MS = 20000;
// The base carries markup, so every topic, question and model row in these tests contains it.
const QString BASE = QStringLiteral("plant/<b>orvo01</b>");

}  // namespace

// The three tests run in declaration order against one broker and one emulator, started once. The
// second test fills the description cache itself.
class TestMqttWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void set_output_needs_permission_and_confirmation();
    void only_outputs_are_set_where_the_description_is_known();
    void wrong_password_is_shown_as_text();

private:
    void fill_broker_fields(MqttWindow &window, const QString &password);

    QTemporaryDir config_;
    MqttBroker broker_;
    Emulator emulator_;
    QStringList questions_;
    // Every question box returns this answer. Tests set it before each set_output, and it starts
    // as No.
    QMessageBox::StandardButton answer_ = QMessageBox::No;
};

void TestMqttWindow::initTestCase()
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    // The cache lives inside the temporary directory, so a description remembered in one run never
    // reaches the next.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(config_.filePath(QStringLiteral("cache"))));
    if (!QFile::exists(QStringLiteral("/usr/sbin/mosquitto")))
        QSKIP("Mosquitto is not installed (scripts/packages.txt has it)");
    QVERIFY(broker_.start());
    QVERIFY(emulator_.start());
    emulator_.control(QStringLiteral("update_config"), {broker_.emulator_config(BASE, false, true)});
    // Every message box is answered here: its text is recorded and answer_ returned, so no dialog
    // blocks a test.
    MessageBoxes::set_answerer([this](MessageBoxes::Kind, const QString &, const QString &text) {
        questions_ << text;
        return answer_;
    });
}

void TestMqttWindow::fill_broker_fields(MqttWindow &window, const QString &password)
{
    window.findChild<QLineEdit *>(QStringLiteral("txt_broker_address"))->setText(QStringLiteral("127.0.0.1"));
    window.findChild<QSpinBox *>(QStringLiteral("sbx_port"))->setValue(broker_.port());
    window.findChild<QLineEdit *>(QStringLiteral("txt_username"))->setText(broker_.user());
    window.findChild<QLineEdit *>(QStringLiteral("txt_password"))->setText(password);
}

void TestMqttWindow::set_output_needs_permission_and_confirmation()
{
    MqttWindow window;
    fill_broker_fields(window, broker_.password());
    QVERIFY(window.add_base(BASE));
    window.connect_broker();
    QTRY_VERIFY_WITH_TIMEOUT(window.model().find(BASE, QStringLiteral("O_7")).isValid(), WAIT_MS);
    // O_7 must read 0 first, so that a later 1 can only come from this test's set.
    QTRY_COMPARE_WITH_TIMEOUT(window.model().value_text(BASE, QStringLiteral("O_7")), QStringLiteral("0"), WAIT_MS);
    // The emulator's subscription to its set topic.
    QTRY_VERIFY_WITH_TIMEOUT(emulator_.control(QStringLiteral("mqtt_status")).toMap().value(QStringLiteral("set_subscribed")).toBool(),
                             WAIT_MS);

    // Not allowed for this controller: nothing is asked, nothing is sent.
    questions_.clear();
    // set_allowed has not been called for BASE yet, so set_output returns false before any
    // question is asked.
    QVERIFY(!window.set_output(BASE, QStringLiteral("O_7"), QStringLiteral("1")));
    QVERIFY(questions_.isEmpty());

    window.set_allowed(BASE, true);
    answer_ = QMessageBox::No;
    // With the answer No, the question is asked once and names the IO in quotes.
    QVERIFY(!window.set_output(BASE, QStringLiteral("O_7"), QStringLiteral("1")));
    QCOMPARE(questions_.size(), 1);
    QVERIFY(questions_.first().contains(QStringLiteral("\"O_7\"")));
    // 1.5 s gives a published set time to arrive, so O_7 still reading 0 shows that none was sent.
    QTest::qWait(1500);
    QCOMPARE(window.model().value_text(BASE, QStringLiteral("O_7")), QStringLiteral("0"));

    answer_ = QMessageBox::Yes;
    // true here only means the set went out; the controller's report appears later in
    // set_result_text.
    QVERIFY(window.set_output(BASE, QStringLiteral("O_7"), QStringLiteral("1")));
    QTRY_COMPARE_WITH_TIMEOUT(window.set_result_text(), QStringLiteral("The controller reported the new value."), WAIT_MS);
    QCOMPARE(window.model().value_text(BASE, QStringLiteral("O_7")), QStringLiteral("1"));

    // An input: the controller does not take it, and the view says so after its wait.
    QVERIFY(window.set_output(BASE, QStringLiteral("core_temperature"), QStringLiteral("99")));
    // core_temperature is an input, yet with no description cached the view sends the set. After 5
    // s without a matching report, it says so.
    QTRY_COMPARE_WITH_TIMEOUT(window.set_result_text(),
                              QStringLiteral("The controller has not reported the new value within 5 s."), WAIT_MS);
}

void TestMqttWindow::only_outputs_are_set_where_the_description_is_known()
{
    // The controller was connected to once: its description is in the cache.
    {
        ConnectionManager manager;
        // The manager is installed only while the cache is filled, and is cleared to nullptr
        // before it goes out of scope.
        set_cm(&manager);
        OrvoSettings record = emulator_.tcp_record();
        record.internal_id = QStringLiteral("emulator");
        QVERIFY(manager.kelmond_connect(record));
        QCOMPARE(manager.call_remote_function(QStringLiteral("psstart")), QVariant(true));
        const IoDescriptionCache cache;
        // The inputs and outputs fetched from the emulator, and below them its base topic, are
        // stored under its id. The view consults this cache once connected.
        QVERIFY(cache.remember_description(record.internal_id, record.name, manager.call_remote_function(QStringLiteral("ps_inps")).toByteArray(),
                                           manager.call_remote_function(QStringLiteral("ps_outs")).toByteArray()));
        QVERIFY(cache.remember_base_topic(record.internal_id, record.name, BASE));
        manager.kelmond_disconnect();
        set_cm(nullptr);
    }
    MqttWindow window;
    fill_broker_fields(window, broker_.password());
    QVERIFY(window.add_base(BASE));
    window.set_allowed(BASE, true);
    window.connect_broker();
    QTRY_COMPARE_WITH_TIMEOUT(window.model().value_text(BASE, QStringLiteral("core_frequency")), QStringLiteral("1000"), WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(window.model().value_text(BASE, QStringLiteral("O_9")), QStringLiteral("0"), WAIT_MS);
    QCOMPARE(window.model().formatted_text(BASE, QStringLiteral("gw_name")), QStringLiteral("ORVO-GW"));
    // The emulator's subscription to its set topic.
    QTRY_VERIFY_WITH_TIMEOUT(emulator_.control(QStringLiteral("mqtt_status")).toMap().value(QStringLiteral("set_subscribed")).toBool(),
                             WAIT_MS);

    // An input: the entry is disabled and says why; asked anyway, nothing is sent.
    auto *tree = window.findChild<QTreeView *>(QStringLiteral("tre_values"));
    auto *button = window.findChild<QPushButton *>(QStringLiteral("btn_set_output"));
    tree->setCurrentIndex(window.model().find(BASE, QStringLiteral("core_frequency")));
    // Selecting an input disables the set button and gives the reason as its tool tip.
    QVERIFY(!button->isEnabled());
    QCOMPARE(button->toolTip(), QStringLiteral("\"core_frequency\" is an input of this controller: only outputs can be set."));
    questions_.clear();
    QVERIFY(!window.set_output(BASE, QStringLiteral("core_frequency"), QStringLiteral("5")));
    // Called anyway, the only message is that same reason, so no confirmation is asked and nothing
    // is sent.
    QCOMPARE(questions_, QStringList{button->toolTip()});
    tree->setCurrentIndex(window.model().find(BASE, QStringLiteral("O_9")));
    QVERIFY(button->isEnabled());
    QVERIFY(button->toolTip().isEmpty());

    // An output takes what its IO window would take, and is sent as the service reads it.
    questions_.clear();
    // 2 is refused as no value of the output before any confirmation is asked.
    QVERIFY(!window.set_output(BASE, QStringLiteral("O_9"), QStringLiteral("2")));
    QVERIFY2(questions_.value(0).contains(QStringLiteral("is no value of the output")), qPrintable(questions_.value(0)));
    questions_.clear();
    answer_ = QMessageBox::Yes;
    QVERIFY(window.set_output(BASE, QStringLiteral("O_9"), QStringLiteral("on")));
    QCOMPARE(questions_.size(), 1);
    // The question shows the typed word with the value sent, on (1), and has no
    // unknown-description note, because the cache knows O_9.
    QVERIFY2(questions_.first().contains(QStringLiteral("to \"on (1)\"?")) && !questions_.first().contains(QStringLiteral("not known")),
             qPrintable(questions_.first()));
    QTRY_COMPARE_WITH_TIMEOUT(window.set_result_text(), QStringLiteral("The controller reported the new value."), WAIT_MS);
    // Setting 0 waits for its own report, so the result text has to be produced again for a second
    // set.
    QVERIFY(window.set_output(BASE, QStringLiteral("O_9"), QStringLiteral("0")));
    QTRY_COMPARE_WITH_TIMEOUT(window.set_result_text(), QStringLiteral("The controller reported the new value."), WAIT_MS);

    // A controller whose description is not known: the question says so.
    const QString other = QStringLiteral("plant/unknown");
    QVERIFY(window.add_base(other));
    window.set_allowed(other, true);
    questions_.clear();
    answer_ = QMessageBox::No;
    // A base with no cached description can be allowed. Its question warns that the description is
    // not known here, and the answer No sends nothing.
    QVERIFY(!window.set_output(other, QStringLiteral("O_1"), QStringLiteral("1")));
    QVERIFY2(questions_.value(0).contains(QStringLiteral("not known here")), qPrintable(questions_.value(0)));
}

void TestMqttWindow::wrong_password_is_shown_as_text()
{
    MqttWindow window;
    // The wrong password contains markup.
    fill_broker_fields(window, QStringLiteral("<i>wrong</i>"));
    window.connect_broker();
    QTRY_VERIFY_WITH_TIMEOUT(window.status_text().contains(QStringLiteral("refused the login")), WAIT_MS);
    // The status names the refusal without echoing the password or its markup.
    QVERIFY(!window.status_text().contains(QStringLiteral("wrong")));
    // After a refused login, the connect button is enabled again for another try.
    QVERIFY(window.findChild<QPushButton *>(QStringLiteral("btn_connect"))->isEnabled());
    // The status label is plain text, so text from the broker can never be rendered as markup.
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("lbl_status"))->textFormat(), Qt::PlainText);
}

QTEST_MAIN(TestMqttWindow)
#include "tst_mqttwindow.moc"
