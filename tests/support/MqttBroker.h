// A private Mosquitto broker (tools/mqtt_broker.py) as a child process of a test: loopback only,
// a plain and a TLS listener, both with password login for one user, and a CA made for it.
#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

class MqttBroker final {
public:
    MqttBroker();
    ~MqttBroker();

    // Starts the broker; ports 0 take free ones. A restart keeps the ports and the certificates.
    // Returns false when it did not report ready within 30 seconds.
    bool start(const QStringList &extra_args = {});
    bool restart() { return start(last_args_); }
    void stop();  // SIGTERM

    int port() const { return port_; }
    int tls_port() const { return tls_port_; }
    QString ca_file() const { return ca_file_; }
    QString user() const { return QStringLiteral("pelli"); }
    QString password() const { return QStringLiteral("Br0ker secret"); }

    // An emulator's MQTT configuration that publishes `base` to this broker every second and
    // on every change, through the plain or the TLS listener, setting outputs when asked.
    QVariantMap emulator_config(const QString &base, bool tls = false, bool write_outputs = false) const;

private:
    QTemporaryDir dir_;
    QProcess process_;
    QStringList last_args_;
    int port_ = 0;
    int tls_port_ = 0;
    QString ca_file_;
};
