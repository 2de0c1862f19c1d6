// The MQTT view against a real broker and the emulator: setting an output only where allowed and
// confirmed, the report that the controller took it, and the broker's refusal as plain text.
#include "mqtt/MqttWindow.h"
#include "support/Emulator.h"
#include "support/MqttBroker.h"
#include "widgets/MessageBoxes.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int WAIT_MS = 20000;
const QString BASE = QStringLiteral("plant/<b>orvo01</b>");

}  // namespace

class TestMqttWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void set_output_needs_permission_and_confirmation();
    void wrong_password_is_shown_as_text();

private:
    void fill_broker_fields(MqttWindow &window, const QString &password);

    QTemporaryDir config_;
    MqttBroker broker_;
    Emulator emulator_;
    QStringList questions_;
    QMessageBox::StandardButton answer_ = QMessageBox::No;
};

void TestMqttWindow::initTestCase()
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    if (!QFile::exists(QStringLiteral("/usr/sbin/mosquitto")))
        QSKIP("Mosquitto is not installed (scripts/packages.txt has it)");
    QVERIFY(broker_.start());
    QVERIFY(emulator_.start());
    emulator_.control(QStringLiteral("update_config"),
                      {QVariantMap{{QStringLiteral("mqtt"), 1},
                                   {QStringLiteral("mqttbasetopic"), BASE},
                                   {QStringLiteral("mqttbroker_address"), QStringLiteral("127.0.0.1")},
                                   {QStringLiteral("mqttport"), broker_.port()},
                                   {QStringLiteral("mqtttls_set"), 0},
                                   {QStringLiteral("mqttusername"), broker_.user()},
                                   {QStringLiteral("mqttpassword"), broker_.password()},
                                   {QStringLiteral("mqttsendinterval"), 1},
                                   {QStringLiteral("mqttsend_on_event"), 1},
                                   {QStringLiteral("mqttwrite_outputs"), 1}}});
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
    QTRY_COMPARE_WITH_TIMEOUT(window.model().value_text(BASE, QStringLiteral("O_7")), QStringLiteral("0"), WAIT_MS);
    QTest::qWait(500);  // the emulator's subscription to its set topic

    // Not allowed for this controller: nothing is asked, nothing is sent.
    questions_.clear();
    QVERIFY(!window.set_output(BASE, QStringLiteral("O_7"), QStringLiteral("1")));
    QVERIFY(questions_.isEmpty());

    window.set_allowed(BASE, true);
    answer_ = QMessageBox::No;
    QVERIFY(!window.set_output(BASE, QStringLiteral("O_7"), QStringLiteral("1")));
    QCOMPARE(questions_.size(), 1);
    QVERIFY(questions_.first().contains(QStringLiteral("\"O_7\"")));
    QTest::qWait(1500);
    QCOMPARE(window.model().value_text(BASE, QStringLiteral("O_7")), QStringLiteral("0"));

    answer_ = QMessageBox::Yes;
    QVERIFY(window.set_output(BASE, QStringLiteral("O_7"), QStringLiteral("1")));
    QTRY_COMPARE_WITH_TIMEOUT(window.set_result_text(), QStringLiteral("The controller reported the new value."), WAIT_MS);
    QCOMPARE(window.model().value_text(BASE, QStringLiteral("O_7")), QStringLiteral("1"));

    // An input: the controller does not take it, and the view says so after its wait.
    QVERIFY(window.set_output(BASE, QStringLiteral("core_temperature"), QStringLiteral("99")));
    QTRY_COMPARE_WITH_TIMEOUT(window.set_result_text(),
                              QStringLiteral("The controller has not reported the new value within 5 s."), WAIT_MS);
}

void TestMqttWindow::wrong_password_is_shown_as_text()
{
    MqttWindow window;
    fill_broker_fields(window, QStringLiteral("<i>wrong</i>"));
    window.connect_broker();
    QTRY_VERIFY_WITH_TIMEOUT(window.status_text().contains(QStringLiteral("refused the login")), WAIT_MS);
    QVERIFY(!window.status_text().contains(QStringLiteral("wrong")));
    QVERIFY(window.findChild<QPushButton *>(QStringLiteral("btn_connect"))->isEnabled());
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("lbl_status"))->textFormat(), Qt::PlainText);
}

QTEST_MAIN(TestMqttWindow)
#include "tst_mqttwindow.moc"
