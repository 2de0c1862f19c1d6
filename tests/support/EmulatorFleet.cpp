/*
 * Runs one emulator process that serves `count` emulators, each on its own loopback port, and
 * reads the ports back from its READY line as a comma-separated list. Entries of the misbehaving
 * map pass through as --misbehave options keyed by emulator index. After start, control and record
 * reach emulator n through tcp_port(n).
 */
#include "support/EmulatorFleet.h"

#include "support/ChildProcess.h"

#include "connection/HttpTransport.h"
#include "connection/ServerProxy.h"

#include <QRegularExpression>

EmulatorFleet::EmulatorFleet() = default;

EmulatorFleet::~EmulatorFleet()
{
    stop();
}

bool EmulatorFleet::start(int count, const QMap<int, QString> &misbehaving, const QStringList &extra_args)
{
    QStringList args{QStringLiteral(PELLICON_EMULATOR),
                     QStringLiteral("--tcp"),
                     QStringLiteral("127.0.0.1:0"),
                     QStringLiteral("--count"),
                     QString::number(count),
                     QStringLiteral("--state-dir"),
                     dir_.filePath(QStringLiteral("state")),
                     QStringLiteral("--exit-with-parent")};
    for (auto it = misbehaving.begin(); it != misbehaving.end(); ++it)
        args << QStringLiteral("--misbehave") << QStringLiteral("%1=%2").arg(it.key()).arg(it.value());
    args += extra_args;
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("/usr/bin/python3"), args);
    if (!process_.waitForStarted(15000))
        return false;
    // A longer wait than for a single emulator, since all `count` emulators must come up first.
    const auto match = ChildProcess::wait_for_line(process_, QRegularExpression(QStringLiteral("^READY tcp=([\\d,]+)")), 60000);
    if (!match.hasMatch())
        return false;
    ports_.clear();
    for (const QString &port : match.captured(1).split(QLatin1Char(',')))
        ports_.append(port.toInt());
    // Fails when the list has a different length than `count`, though ports_ keeps whatever was
    // parsed.
    return ports_.size() == count;
}

void EmulatorFleet::stop()
{
    ChildProcess::stop(process_);
}

QVariant EmulatorFleet::control(int n, const QString &method, const QVariantList &args) const
{
    ServerProxy proxy(std::make_unique<HttpTransport>(QStringLiteral("http://127.0.0.1:%1/emulator").arg(tcp_port(n)), 10));
    return proxy.call(method, args);
}

OrvoSettings EmulatorFleet::record(int n, const QString &folder, int timeout_s) const
{
    OrvoSettings record;
    // The index is padded to four digits: n = 7 gives "fleet0007" and the name "plc-7".
    record.internal_id = QStringLiteral("fleet%1").arg(n, 4, 10, QLatin1Char('0'));
    record.name = QStringLiteral("plc-%1").arg(n);
    record.folder = folder;
    record.address = QStringLiteral("127.0.0.1");
    record.port = tcp_port(n);
    record.ssh_use_tunnel = false;
    record.timeout = timeout_s;
    return record;
}
