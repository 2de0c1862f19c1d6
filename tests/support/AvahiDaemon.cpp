#include "support/AvahiDaemon.h"

#include "support/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QThread>

#include <csignal>
#include <unistd.h>

namespace {

const QString BUS_DIR = QStringLiteral("/run/dbus");
const QString BUS_PID = QStringLiteral("/run/dbus/pid");
const QString BUS_SOCKET = QStringLiteral("/run/dbus/system_bus_socket");

bool bus_answers()
{
    QLocalSocket socket;
    socket.connectToServer(BUS_SOCKET);
    return socket.waitForConnected(1000);
}

bool process_alive(qint64 pid)
{
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
}

// Runs a short command to its end; its exit code, or -1 when it did not run.
int run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitCode();
}

bool daemon_running()
{
    return run(QStringLiteral("avahi-daemon"), {QStringLiteral("--check")}) == 0;
}

}  // namespace

AvahiDaemon::AvahiDaemon() = default;

AvahiDaemon::~AvahiDaemon()
{
    stop_everything();
}

QString AvahiDaemon::start()
{
    if (!bus_answers()) {
        if (::geteuid() != 0)
            return QStringLiteral("no D-Bus system bus runs, and starting one needs root");
        QDir().mkpath(BUS_DIR);
        // A bus that was killed leaves its pid file and socket behind; the next one would not start.
        QFile pid_file(BUS_PID);
        if (pid_file.open(QIODevice::ReadOnly) && !process_alive(pid_file.readAll().trimmed().toLongLong())) {
            pid_file.close();
            QFile::remove(BUS_PID);
            QFile::remove(BUS_SOCKET);
        }
        QByteArray out;
        if (run(QStringLiteral("dbus-daemon"), {QStringLiteral("--system"), QStringLiteral("--fork"), QStringLiteral("--print-pid")},
                &out) != 0)
            return QStringLiteral("dbus-daemon --system did not start");
        bus_pid_ = out.trimmed().toLongLong();
        for (int i = 0; i < 50 && !bus_answers(); ++i)
            QThread::msleep(100);
        if (!bus_answers())
            return QStringLiteral("the D-Bus system bus does not answer");
    }
    if (!daemon_running()) {
        if (::geteuid() != 0)
            return QStringLiteral("avahi-daemon does not run, and starting it needs root");
        // Loopback only: tests never announce or browse on the machine's real networks.
        const QString conf = dir_.filePath(QStringLiteral("avahi-daemon.conf"));
        QFile file(conf);
        if (!file.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write the avahi-daemon configuration");
        file.write("[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=lo\n"
                   "ratelimit-interval-usec=1000000\nratelimit-burst=1000\n"
                   "[wide-area]\nenable-wide-area=no\n"
                   "[publish]\npublish-hinfo=no\npublish-workstation=no\n");
        file.close();
        daemon_started_ = true;
        if (run(QStringLiteral("avahi-daemon"), {QStringLiteral("-D"), QStringLiteral("-f"), conf}) != 0 || !daemon_running()) {
            stop_everything();
            return QStringLiteral("avahi-daemon did not start");
        }
    }
    return {};
}

int AvahiDaemon::run_publisher(const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(QStringLiteral("avahi-publish"), arguments);
    if (!process->waitForStarted(5000))
        return -1;
    if (!ChildProcess::wait_for_line(*process, QRegularExpression(QStringLiteral("^Established under name")), 15000)
             .hasMatch()) {
        ChildProcess::stop(*process);
        return -1;
    }
    publishers_.push_back(std::move(process));
    return int(publishers_.size()) - 1;
}

int AvahiDaemon::publish_service(const QString &name, int port, const QString &host, const QString &type)
{
    QStringList arguments{QStringLiteral("-s")};
    if (!host.isEmpty())
        arguments << QStringLiteral("-H") << host;
    arguments << name << type << QString::number(port);
    return run_publisher(arguments);
}

int AvahiDaemon::publish_address(const QString &host, const QString &ip)
{
    return run_publisher({QStringLiteral("-a"), QStringLiteral("-R"), host, ip});
}

void AvahiDaemon::withdraw(int handle)
{
    if (handle < 0 || handle >= int(publishers_.size()) || !publishers_[handle])
        return;
    ChildProcess::stop(*publishers_[handle]);
    publishers_[handle].reset();
}

void AvahiDaemon::stop_everything()
{
    for (auto &process : publishers_)
        if (process)
            ChildProcess::stop(*process);
    publishers_.clear();
    if (daemon_started_) {
        run(QStringLiteral("avahi-daemon"), {QStringLiteral("-k")});
        for (int i = 0; i < 50 && daemon_running(); ++i)
            QThread::msleep(100);
        daemon_started_ = false;
    }
    if (bus_pid_ > 0) {
        ::kill(static_cast<pid_t>(bus_pid_), SIGTERM);
        for (int i = 0; i < 50 && process_alive(bus_pid_); ++i)
            QThread::msleep(100);
        QFile::remove(BUS_PID);
        QFile::remove(BUS_SOCKET);
        bus_pid_ = 0;
    }
}
