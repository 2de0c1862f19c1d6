// The controller emulator (tools/kelmond_emulator.py) as a child process of a test.
#pragma once

#include "connection/OrvoSettings.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

class SettingsStore;

class Emulator final {
public:
    Emulator();
    ~Emulator();

    // Starts the emulator on loopback TCP (port 0: any free one) and on a Unix socket in a
    // temporary folder. Returns false when it did not report ready within 15 seconds.
    bool start(const QStringList &extra_args = {}, int tcp_port = 0);
    void kill();  // SIGKILL, like a crashed service
    void stop();  // SIGTERM

    int tcp_port() const { return tcp_port_; }
    // The port of its process-image server (the network protocol of the Kavrin server).
    int procimg_port() const { return procimg_port_; }
    QString unix_path() const { return dir_.filePath(QStringLiteral("kelmond.sock")); }
    QString state_dir() const { return dir_.filePath(QStringLiteral("state")); }

    // Calls a control method on the emulator's /emulator interface.
    QVariant control(const QString &method, const QVariantList &args = {});
    // Method names the service was asked for, in order; clears the list.
    QStringList take_calls();

    // Reads the process image `calls` times on each of `clients` connections at once through a
    // local port that forwards to this emulator (a tunnel); returns how many reads failed.
    int failed_parallel_image_reads(int local_port, int clients, int calls) const;

    // Saved-connection records that reach this emulator directly.
    OrvoSettings tcp_record(SettingsStore *store = nullptr) const;
    OrvoSettings unix_record(SettingsStore *store = nullptr) const;

private:
    QTemporaryDir dir_;
    QProcess process_;
    int tcp_port_ = 0;
    int procimg_port_ = 0;
};
