/*
 * Runs the test MQTT broker script under python3 and reads its two ports and its CA file from the
 * READY line the script prints. start() fills the fields that emulator_config() then builds an
 * emulator's MQTT settings from. Each start stops any earlier process first.
 */
#include "support/MqttBroker.h"

#include "support/ChildProcess.h"

#include <QRegularExpression>

namespace {

constexpr int START_WAIT_MS = 30000;

}  // namespace

MqttBroker::MqttBroker() = default;

MqttBroker::~MqttBroker()
{
    stop();
}

bool MqttBroker::start(const QStringList &extra_args)
{
    stop();
    // Kept for restart(), which starts again with the same extra arguments.
    last_args_ = extra_args;
    QStringList args{QStringLiteral(PELLICON_MQTT_BROKER), QStringLiteral("--exit-with-parent"),
                     QStringLiteral("--dir"), dir_.path(), QStringLiteral("--user"), user(),
                     QStringLiteral("--password"), password()};
    // After a first start the ports read back are passed in again, so a restart listens where
    // clients already point. On the first start both are 0 and no port option is passed.
    if (port_ > 0)
        args << QStringLiteral("--port") << QString::number(port_) << QStringLiteral("--tls-port") << QString::number(tls_port_);
    // Stderr goes to the test's own stderr, while stdout stays readable for the READY line.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("/usr/bin/python3"), args + extra_args);
    if (!process_.waitForStarted(START_WAIT_MS))
        return false;
    const auto match = ChildProcess::wait_for_line(
        process_, QRegularExpression(QStringLiteral("^READY port=(\\d+) tls_port=(\\d+) ca=(\\S+)")), START_WAIT_MS);
    if (!match.hasMatch())
        return false;
    port_ = match.captured(1).toInt();
    tls_port_ = match.captured(2).toInt();
    ca_file_ = match.captured(3);
    return true;
}

void MqttBroker::stop()
{
    ChildProcess::stop(process_);
}

QVariantMap MqttBroker::emulator_config(const QString &base, bool tls, bool write_outputs) const
{
    // tls picks the listener, e.g. tls true gives tls_port() with mqtttls_set 1, and false gives
    // port() with 0.
    return {{QStringLiteral("mqtt"), 1},
            {QStringLiteral("mqttbasetopic"), base},
            {QStringLiteral("mqttbroker_address"), QStringLiteral("127.0.0.1")},
            {QStringLiteral("mqttport"), tls ? tls_port() : port()},
            {QStringLiteral("mqtttls_set"), tls ? 1 : 0},
            {QStringLiteral("mqttusername"), user()},
            {QStringLiteral("mqttpassword"), password()},
            {QStringLiteral("mqttsendinterval"), 1},
            {QStringLiteral("mqttsend_on_event"), 1},
            {QStringLiteral("mqttwrite_outputs"), write_outputs ? 1 : 0}};
}
