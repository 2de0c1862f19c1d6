/*
 * Provides a private mDNS responder for tests. start checks for root and the needed programs, then
 * start_bus runs dbus-daemon from a generated system-type configuration on a per-process socket
 * and points DBUS_SYSTEM_BUS_ADDRESS at it. start_daemon then runs avahi-daemon in mount and
 * network namespaces of its own, after that variable is set, so the daemon inherits the private
 * bus's address. Each publisher is an avahi-publish child kept in publishers_, and its index there
 * is its handle. stop_everything runs on a failed start and in the destructor; it stops the
 * publishers, then the daemon, then the bus, and puts the variable back.
 */
#include "support/AvahiDaemon.h"

#include "support/ChildProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace {

// The variable that start_bus overwrites and stop_everything puts back as it was.
const char BUS_ADDRESS_VARIABLE[] = "DBUS_SYSTEM_BUS_ADDRESS";

// True only when the file opens and every byte is written; an existing file is truncated.
bool write_file(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// A readiness probe: each call waits at most 200 ms for the connection.
bool socket_answers(const QString &path)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    return socket.waitForConnected(200);
}

}  // namespace

AvahiDaemon::AvahiDaemon() = default;

AvahiDaemon::~AvahiDaemon()
{
    stop_everything();
}

QString AvahiDaemon::start()
{
    // The namespaces made by unshare and the tmpfs mount on /run both need root.
    if (::geteuid() != 0)
        return QStringLiteral("a private avahi-daemon needs root (it runs in namespaces of its own)");
    // Checked first, so a missing tool gives a skip reason instead of a start timeout; "ip" is
    // used by the daemon's shell script.
    for (const char *program : {"dbus-daemon", "avahi-daemon", "avahi-publish", "unshare", "ip"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            return QStringLiteral("%1 is not installed").arg(QString::fromLatin1(program));
    if (!dir_.isValid())
        return QStringLiteral("no temporary folder for the private bus");
    // The daemon is started only once the bus answers and the variable points at it, because the
    // daemon's process takes its environment at start.
    QString reason = start_bus();
    if (reason.isEmpty())
        reason = start_daemon();
    // A partial start is undone, so a failing start leaves no child running and the variable
    // unchanged.
    if (!reason.isEmpty())
        stop_everything();
    return reason;
}

// The bus's socket, the same for every start in this process: the message bus library reads the
// system bus's address only once per process, so each later bus must listen where the first did.
QString AvahiDaemon::bus_socket()
{
    return QDir::temp().filePath(QStringLiteral("pellicon-test-bus-%1").arg(QCoreApplication::applicationPid()));
}

QString AvahiDaemon::start_bus()
{
    const QString socket = bus_socket();
    QFile::remove(socket);  // left by a bus of an earlier test in this process
    // The configuration lives in the temporary folder, while the socket stays at the fixed
    // per-process path.
    const QString conf = dir_.filePath(QStringLiteral("bus.conf"));
    // A bus of the system's kind (the daemon looks for its name there), open to everyone in it.
    const QByteArray text = "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                            "<busconfig><type>system</type><listen>unix:path=" + QFile::encodeName(socket) +
                            "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/>"
                            "<allow own=\"*\"/><allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                            "</policy></busconfig>\n";
    if (!write_file(conf, text))
        return QStringLiteral("cannot write the private bus's configuration");
    bus_ = std::make_unique<QProcess>();
    // Merged output lets readAll put the bus's own messages into the failure reason.
    bus_->setProcessChannelMode(QProcess::MergedChannels);
    // --nofork keeps dbus-daemon as this QProcess, so ChildProcess::stop reaches the bus itself.
    bus_->start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + conf, QStringLiteral("--nofork"),
                                                QStringLiteral("--nopidfile")});
    if (!bus_->waitForStarted(5000))
        return QStringLiteral("dbus-daemon did not start");
    // Up to 100 rounds of a probe of at most 200 ms and a 50 ms sleep: about 25 seconds at worst.
    for (int i = 0; i < 100 && !socket_answers(socket); ++i)
        QThread::msleep(50);
    // One last probe decides, so an answer in the final round still counts.
    if (!socket_answers(socket))
        return QStringLiteral("the private D-Bus bus does not answer: %1")
            .arg(QString::fromLocal8Bit(bus_->readAll()));
    // qgetenv gives a null array when the variable is unset; stop_everything uses that to unset it
    // instead of writing an empty value.
    previous_bus_address_ = qgetenv(BUS_ADDRESS_VARIABLE);
    // Set only after the bus answers, so a bus that never answers leaves the environment as it
    // was.
    bus_address_set_ = true;
    qputenv(BUS_ADDRESS_VARIABLE, "unix:path=" + QFile::encodeName(socket));
    return {};
}

QString AvahiDaemon::start_daemon()
{
    // Loopback only, and a loopback of its own: tests never announce or browse on real networks.
    const QString conf = dir_.filePath(QStringLiteral("avahi-daemon.conf"));
    if (!write_file(conf, "[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=lo\n"
                          "ratelimit-interval-usec=1000000\nratelimit-burst=1000\n"
                          "[wide-area]\nenable-wide-area=no\n"
                          "[publish]\npublish-hinfo=no\npublish-workstation=no\n"))
        return QStringLiteral("cannot write the avahi-daemon configuration");
    // /run of its own holds the daemon's pid file and socket beside any daemon of the machine.
    const QString script = QStringLiteral("ip link set lo up && mount -t tmpfs tmpfs /run && mkdir -p /run/avahi-daemon "
                                          "&& exec avahi-daemon --no-drop-root --no-chroot --no-rlimits -f '%1'")
                               .arg(conf);
    daemon_ = std::make_unique<QProcess>();
    daemon_->setProcessChannelMode(QProcess::MergedChannels);
    // A new network namespace has only a loopback that is down, hence "ip link set lo up"; private
    // propagation keeps the tmpfs on /run out of the machine's mounts; exec makes the daemon take
    // over the shell's process, so stop's signals reach it.
    daemon_->start(QStringLiteral("unshare"), {QStringLiteral("--mount"), QStringLiteral("--net"),
                                               QStringLiteral("--propagation"), QStringLiteral("private"),
                                               QStringLiteral("sh"), QStringLiteral("-c"), script});
    if (!daemon_->waitForStarted(5000))
        return QStringLiteral("unshare did not start");
    // Waits up to 20 seconds for the daemon's startup line; its merged output goes into the reason
    // otherwise.
    if (!ChildProcess::wait_for_line(*daemon_, QRegularExpression(QStringLiteral("Server startup complete")), 20000)
             .hasMatch())
        return QStringLiteral("the private avahi-daemon did not start: %1")
            .arg(QString::fromLocal8Bit(daemon_->readAll()));
    return {};
}

// A publisher counts only once it prints "Established under name" within 15 seconds; otherwise it
// is stopped, nothing is stored and -1 is returned.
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
    // The handle is the slot's index; for example, the third stored publisher gets 2.
    return int(publishers_.size()) - 1;
}

int AvahiDaemon::publish_service(const QString &name, int port, const QString &host, const QString &type)
{
    // avahi-publish takes the optional host before the name, the type and the port, in that order.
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
    // Handles that are out of range or already withdrawn are ignored, so withdrawing twice does
    // nothing.
    if (handle < 0 || handle >= int(publishers_.size()) || !publishers_[handle])
        return;
    ChildProcess::stop(*publishers_[handle]);
    // The slot is emptied, not erased, so the other handles keep their indices.
    publishers_[handle].reset();
}

void AvahiDaemon::stop_everything()
{
    // Publishers go before the daemon they announce through, and the daemon goes before the bus it
    // uses.
    for (auto &process : publishers_)
        if (process)
            ChildProcess::stop(*process);
    publishers_.clear();
    for (auto *process : {&daemon_, &bus_})
        if (*process) {
            ChildProcess::stop(**process);
            process->reset();
        }
    // Removed even when no bus ran, since the path is fixed for the process.
    QFile::remove(bus_socket());
    if (bus_address_set_) {
        if (previous_bus_address_.isNull())
            qunsetenv(BUS_ADDRESS_VARIABLE);
        else
            qputenv(BUS_ADDRESS_VARIABLE, previous_bus_address_);
        bus_address_set_ = false;
    }
}
