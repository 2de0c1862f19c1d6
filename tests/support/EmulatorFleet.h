// Many controllers of the emulator in one child process (--count), each on its own port with
// its own state; some may misbehave on every request from the start.
#pragma once

#include "connection/OrvoSettings.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <QVector>

class EmulatorFleet final {
public:
    EmulatorFleet();
    ~EmulatorFleet();

    // Starts `count` controllers on free loopback ports; `misbehaving` maps controller numbers
    // to a misbehaviour of the emulator ("hang", "drip", "close", "nonxml", ...). False when
    // the fleet did not report ready within 60 seconds.
    bool start(int count, const QMap<int, QString> &misbehaving = {}, const QStringList &extra_args = {});
    void stop();

    int count() const { return ports_.size(); }
    int tcp_port(int n) const { return ports_.value(n); }

    // Calls a control method of controller `n`'s /emulator interface.
    QVariant control(int n, const QString &method, const QVariantList &args = {}) const;

    // A saved-connection record that reaches controller `n` directly, named "plc-<n>", with
    // the given folder and timeout.
    OrvoSettings record(int n, const QString &folder = {}, int timeout_s = 5) const;

private:
    QTemporaryDir dir_;
    QProcess process_;
    QVector<int> ports_;
};
