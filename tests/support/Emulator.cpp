/*
 * Runs the Python emulator script PELLICON_EMULATOR under /usr/bin/python3 and learns its actual
 * ports from the READY line it prints. start must succeed before the other methods are useful:
 * control, the records and the parallel reads all use the ports read there. control builds a new
 * HTTP proxy to the emulator's /emulator path for each call, with a 10 second timeout.
 */
#include "support/Emulator.h"

#include "support/ChildProcess.h"

#include "connection/HttpTransport.h"
#include "connection/ServerProxy.h"

#include <QRegularExpression>

#include <atomic>
#include <thread>
#include <vector>

Emulator::Emulator() = default;

Emulator::~Emulator()
{
    stop();
}

bool Emulator::start(const QStringList &extra_args, int tcp_port)
{
    // The process-image server is also given port 0, so its real port is known only from the READY
    // line.
    QStringList args{QStringLiteral(PELLICON_EMULATOR),
                     QStringLiteral("--tcp"),
                     QStringLiteral("127.0.0.1:%1").arg(tcp_port),
                     QStringLiteral("--unix"),
                     unix_path(),
                     QStringLiteral("--state-dir"),
                     state_dir(),
                     QStringLiteral("--exit-with-parent"),
                     QStringLiteral("--procimg"),
                     QStringLiteral("127.0.0.1:0")};
    args += extra_args;
    // Only stdout is read for READY; stderr goes straight to the test's own stderr.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("/usr/bin/python3"), args);
    if (!process_.waitForStarted(15000))
        return false;
    // For example "READY tcp=40123 unix=… procimg=40124" gives tcp_port_ 40123 and procimg_port_
    // 40124.
    const auto match = ChildProcess::wait_for_line(process_, QRegularExpression(QStringLiteral("^READY tcp=(\\d+).* procimg=(\\d+)")), 15000);
    if (!match.hasMatch())
        return false;
    tcp_port_ = match.captured(1).toInt();
    // Until this point both ports stay 0, also after a failed start.
    procimg_port_ = match.captured(2).toInt();
    return true;
}

void Emulator::kill()
{
    ChildProcess::kill(process_);
}

void Emulator::stop()
{
    ChildProcess::stop(process_);
}

QVariant Emulator::control(const QString &method, const QVariantList &args)
{
    ServerProxy proxy(std::make_unique<HttpTransport>(QStringLiteral("http://127.0.0.1:%1/emulator").arg(tcp_port_), 10));
    return proxy.call(method, args);
}

QStringList Emulator::take_calls()
{
    return control(QStringLiteral("take_calls")).toStringList();
}

OrvoSettings Emulator::tcp_record(SettingsStore *store) const
{
    OrvoSettings record(std::nullopt, store);
    record.name = QStringLiteral("Emulator TCP");
    record.address = QStringLiteral("127.0.0.1");
    record.port = tcp_port_;
    record.ssh_use_tunnel = false;
    record.timeout = 10;
    return record;
}

OrvoSettings Emulator::unix_record(SettingsStore *store) const
{
    // No port is set, since the address is the Unix socket's path.
    OrvoSettings record(std::nullopt, store);
    record.name = QStringLiteral("Emulator socket");
    record.address = unix_path();
    record.ssh_use_tunnel = false;
    record.timeout = 10;
    return record;
}

int Emulator::failed_parallel_image_reads(int local_port, int clients, int calls) const
{
    // Atomic because every client thread adds to it at once.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&] {
            try {
                auto own = create_server_proxy(tcp_record(), local_port);
                for (int n = 0; n < calls; ++n)
                    if (own->call(QStringLiteral("get_procimg")).toByteArray().size() != 4096)
                        ++failures;
            } catch (const std::exception &) {
                // A throw counts once and ends that thread's reads; for example, with 10 calls, a
                // throw on the first read adds 1, not 10.
                ++failures;
            }
        });
    for (auto &thread : threads)
        thread.join();
    return failures;
}
