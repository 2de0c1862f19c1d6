#include "support/Emulator.h"

#include "connection/HttpTransport.h"
#include "connection/ServerProxy.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

Emulator::Emulator() = default;

Emulator::~Emulator()
{
    stop();
}

bool Emulator::start(const QStringList &extra_args, int tcp_port)
{
    QStringList args{QStringLiteral(PELLICON_EMULATOR),
                     QStringLiteral("--tcp"),
                     QStringLiteral("127.0.0.1:%1").arg(tcp_port),
                     QStringLiteral("--unix"),
                     unix_path(),
                     QStringLiteral("--state-dir"),
                     state_dir(),
                     QStringLiteral("--exit-with-parent")};
    args += extra_args;
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("/usr/bin/python3"), args);
    if (!process_.waitForStarted(15000))
        return false;
    QDeadlineTimer deadline(15000);
    QByteArray output;
    while (!deadline.hasExpired()) {
        if (!process_.canReadLine() && !process_.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
        while (process_.canReadLine()) {
            const QString line = QString::fromUtf8(process_.readLine());
            const auto match = QRegularExpression(QStringLiteral("^READY tcp=(\\d+)")).match(line);
            if (match.hasMatch()) {
                tcp_port_ = match.captured(1).toInt();
                return true;
            }
        }
    }
    return false;
}

void Emulator::kill()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.kill();
    process_.waitForFinished(5000);
}

void Emulator::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(5000))
        kill();
}

QVariant Emulator::control(const QString &method, const QVariantList &args)
{
    ServerProxy proxy(std::make_unique<HttpTransport>(QStringLiteral("http://127.0.0.1:%1/emulator").arg(tcp_port_), 10));
    return proxy.call(method, args);
}

QStringList Emulator::take_calls()
{
    const QStringList calls = control(QStringLiteral("calls")).toStringList();
    control(QStringLiteral("clear_calls"));
    return calls;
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
    OrvoSettings record(std::nullopt, store);
    record.name = QStringLiteral("Emulator socket");
    record.address = unix_path();
    record.ssh_use_tunnel = false;
    record.timeout = 10;
    return record;
}
