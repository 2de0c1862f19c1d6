// The SSH tunnel's cost, each figure paired with its baseline in random order (see paired.h).
// Every run is one guarded call of get_procimg (a 4 KiB answer) through a connection manager;
// only the way to the emulator differs:
// - our tunnel beside OpenSSH's own client forwarding (`ssh -N -L`) through the same private
//   OpenSSH server, to the service's TCP port and to its Unix socket: the yardstick;
// - our tunnel, and OpenSSH's forwarding, beside direct TCP;
// - our tunnel through the project's own SSH test server (Python) beside OpenSSH's client through
//   the same server, and beside direct TCP.
// Beside the medians of paired.h each pair reports the 99th percentile of both sides
// and 99.9th percentiles of both sides (fig_p99_us, fig_p999_us, ...), which show stalls that a
// median hides.
//
// The OpenSSH pairs need /usr/sbin/sshd (apt-get install --no-install-recommends openssh-server)
// and are skipped without it.
#include "connection/ConnectionManager.h"
#include "connection/SSHLocalTunnel.h"
#include "paired.h"
#include "support/Emulator.h"
#include "support/OpenSshForward.h"
#include "support/OpenSshServer.h"
#include "support/SshServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <vector>

namespace {

Emulator *g_emulator = nullptr;
SshServer *g_test_server = nullptr;
QString g_test_server_key;  // a client key that the test server accepts
OpenSshServer *g_sshd = nullptr;
QString g_known_hosts;

const QString GET_PROCIMG = QStringLiteral("get_procimg");
constexpr int CALLS = 2000;

// A guarded call of get_procimg that keeps its own wall times; flags a wrong answer.
class TimedCall final {
public:
    TimedCall(benchmark::State &state, ConnectionManager &manager) : state_(state), manager_(manager)
    {
        times_.reserve(CALLS + 16);
    }
    void operator()()
    {
        const double start = paired::wall_ns();
        const QVariant image = manager_.call_remote_function(GET_PROCIMG);
        times_.push_back(paired::wall_ns() - start);
        if (image.toByteArray().size() != 4096)
            state_.SkipWithError("wrong answer");
    }
    // The given quantile (0.99: 99th percentile) of the wall times, in microseconds.
    double quantile_us(double q) const
    {
        if (times_.empty())
            return 0;
        std::vector<double> sorted = times_;
        std::sort(sorted.begin(), sorted.end());
        const auto index = std::min(sorted.size() - 1, static_cast<size_t>(static_cast<double>(sorted.size()) * q));
        return sorted[index] / 1e3;
    }

private:
    benchmark::State &state_;
    ConnectionManager &manager_;
    std::vector<double> times_;
};

// CPU time a task has used so far, in nanoseconds (0 when it cannot be read).
double task_cpu_ns(const QString &task)
{
    std::ifstream stat(QStringLiteral("/proc/%1/schedstat").arg(task).toStdString());
    double ns = 0;
    stat >> ns;
    return ns;
}

// The tunnel worker thread of this process, found by its name.
QString tunnel_worker_task()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "ssh-tunnel")
            return QStringLiteral("self/task/") + tid;
    }
    return {};
}

// The process or thread that forwards the calls of one side; empty: none (direct TCP).
struct Helper {
    QString task;
    double start_ns = 0;
    void begin() { start_ns = task.isEmpty() ? 0 : task_cpu_ns(task); }
    double used_ns() const { return task.isEmpty() ? 0 : task_cpu_ns(task) - start_ns; }
};

void run_pair(benchmark::State &state, ConnectionManager &figure_manager, ConnectionManager &baseline_manager,
              Helper figure_helper = {}, Helper baseline_helper = {})
{
    TimedCall figure(state, figure_manager);
    TimedCall baseline(state, baseline_manager);
    // Warm both ways up: the first calls open the HTTP connections and the channels.
    for (int i = 0; i < 20; ++i) {
        figure();
        baseline();
    }
    TimedCall timed_figure(state, figure_manager);
    TimedCall timed_baseline(state, baseline_manager);
    figure_helper.begin();
    baseline_helper.begin();
    paired::run(state, timed_figure, timed_baseline);
    const double calls = static_cast<double>(state.iterations());
    state.counters["fig_helper_cpu_us"] = figure_helper.used_ns() / calls / 1e3;
    state.counters["base_helper_cpu_us"] = baseline_helper.used_ns() / calls / 1e3;
    state.counters["fig_p99_us"] = timed_figure.quantile_us(0.99);
    state.counters["base_p99_us"] = timed_baseline.quantile_us(0.99);
    state.counters["fig_p999_us"] = timed_figure.quantile_us(0.999);
    state.counters["base_p999_us"] = timed_baseline.quantile_us(0.999);
}

std::unique_ptr<ConnectionManager> direct_manager(int port)
{
    auto manager = std::make_unique<ConnectionManager>();
    OrvoSettings record = g_emulator->tcp_record();
    record.port = port;
    if (!manager->kelmond_connect(record))
        return nullptr;
    return manager;
}

// A manager whose tunnel goes through the private OpenSSH server, logging in with its key, to
// the emulator's TCP port or its socket.
std::unique_ptr<ConnectionManager> tunnelled_via_sshd(bool unix_socket)
{
    auto manager = std::make_unique<ConnectionManager>();
    const SSHLocalTunnel::RemoteTarget remote = unix_socket ? SSHLocalTunnel::RemoteTarget(g_emulator->unix_path())
                                                            : SSHLocalTunnel::RemoteTarget(g_emulator->tcp_port());
    manager->set_tunnel_opener([remote](const TunnelTarget &, const QString &, const QString &) {
        auto tunnel = std::make_unique<SSHLocalTunnel>(remote, QStringLiteral("127.0.0.1"), g_sshd->port());
        tunnel->set_known_hosts_file(g_known_hosts);
        tunnel->connect_by_keyfile(g_sshd->user(), g_sshd->key_file());
        return tunnel;
    });
    OrvoSettings record = g_emulator->tcp_record();
    record.ssh_use_tunnel = true;
    record.ssh_port = g_sshd->port();
    record.ssh_user = g_sshd->user();
    if (!manager->kelmond_connect(record))
        return nullptr;
    return manager;
}

// A manager through the project's own SSH test server (password login), to the emulator's TCP
// port or its socket.
std::unique_ptr<ConnectionManager> tunnelled_via_test_server(bool unix_socket)
{
    auto manager = std::make_unique<ConnectionManager>();
    const SSHLocalTunnel::RemoteTarget remote = unix_socket ? SSHLocalTunnel::RemoteTarget(g_emulator->unix_path())
                                                            : SSHLocalTunnel::RemoteTarget(g_emulator->tcp_port());
    manager->set_tunnel_opener([remote](const TunnelTarget &, const QString &user, const QString &password) {
        auto tunnel = std::make_unique<SSHLocalTunnel>(remote, QStringLiteral("127.0.0.1"), g_test_server->port());
        tunnel->set_host_key_verifier([](const HostKeyInfo &) { return true; });
        tunnel->set_known_hosts_file(g_known_hosts);
        tunnel->connect_by_credentials(user, password);
        return tunnel;
    });
    OrvoSettings record = g_emulator->tcp_record();
    record.ssh_use_tunnel = true;
    record.ssh_port = g_test_server->port();
    record.ssh_user = g_test_server->user();
    if (!manager->kelmond_connect(record, g_test_server->password()))
        return nullptr;
    return manager;
}

struct OpenSshWay {
    OpenSshForward forward;
    std::unique_ptr<ConnectionManager> manager;
};

std::unique_ptr<OpenSshWay> via_openssh(bool unix_socket, bool test_server = false)
{
    auto way = std::make_unique<OpenSshWay>();
    const QString socket = unix_socket ? g_emulator->unix_path() : QString();
    const bool started = test_server ? way->forward.start({g_test_server->port(), g_test_server->user(),
                                                           g_test_server_key, g_test_server->known_hosts_line()},
                                                          g_emulator->tcp_port(), socket)
                                     : way->forward.start(*g_sshd, g_emulator->tcp_port(), socket);
    if (!started)
        return nullptr;
    way->manager = direct_manager(way->forward.local_port());
    return way->manager ? std::move(way) : nullptr;
}

bool sshd_or_skip(benchmark::State &state)
{
    if (g_sshd)
        return true;
    state.SkipWithError(qPrintable(OpenSshServer::unavailable_reason()));
    return false;
}

void BM_Tunnel_vs_OpenSsh(benchmark::State &state)
{
    if (!sshd_or_skip(state))
        return;
    const bool unix_socket = state.range(0) != 0;
    auto ours = tunnelled_via_sshd(unix_socket);
    auto theirs = via_openssh(unix_socket);
    if (!ours || !theirs) {
        state.SkipWithError("cannot reach the emulator through the private sshd");
        return;
    }
    run_pair(state, *ours, *theirs->manager, {tunnel_worker_task()}, {QString::number(theirs->forward.pid())});
    ours->kelmond_disconnect();
    theirs->manager->kelmond_disconnect();
}

void BM_Tunnel_vs_Direct(benchmark::State &state)
{
    if (!sshd_or_skip(state))
        return;
    auto ours = tunnelled_via_sshd(state.range(0) != 0);
    auto direct = direct_manager(g_emulator->tcp_port());
    if (!ours || !direct) {
        state.SkipWithError("cannot reach the emulator through the private sshd");
        return;
    }
    run_pair(state, *ours, *direct, {tunnel_worker_task()});
    ours->kelmond_disconnect();
    direct->kelmond_disconnect();
}

void BM_OpenSsh_vs_Direct(benchmark::State &state)
{
    if (!sshd_or_skip(state))
        return;
    auto theirs = via_openssh(state.range(0) != 0);
    auto direct = direct_manager(g_emulator->tcp_port());
    if (!theirs || !direct) {
        state.SkipWithError("cannot reach the emulator through the private sshd");
        return;
    }
    run_pair(state, *theirs->manager, *direct, {QString::number(theirs->forward.pid())});
    theirs->manager->kelmond_disconnect();
    direct->kelmond_disconnect();
}

void BM_TestServerTunnel_vs_Direct(benchmark::State &state)
{
    auto tunnelled = g_test_server ? tunnelled_via_test_server(state.range(0) != 0) : nullptr;
    auto direct = direct_manager(g_emulator->tcp_port());
    if (!tunnelled || !direct) {
        state.SkipWithError("cannot connect to the emulator through the SSH test server");
        return;
    }
    run_pair(state, *tunnelled, *direct, {tunnel_worker_task()});
    tunnelled->kelmond_disconnect();
    direct->kelmond_disconnect();
}

void BM_TestServerTunnel_vs_OpenSsh(benchmark::State &state)
{
    const bool unix_socket = state.range(0) != 0;
    auto ours = g_test_server ? tunnelled_via_test_server(unix_socket) : nullptr;
    auto theirs = g_test_server ? via_openssh(unix_socket, true) : nullptr;
    if (!ours || !theirs) {
        state.SkipWithError("cannot reach the emulator through the SSH test server");
        return;
    }
    run_pair(state, *ours, *theirs->manager, {tunnel_worker_task()}, {QString::number(theirs->forward.pid())});
    ours->kelmond_disconnect();
    theirs->manager->kelmond_disconnect();
}

}  // namespace

BENCHMARK(BM_Tunnel_vs_OpenSsh)->ArgName("unix")->Arg(0)->Arg(1)->Iterations(CALLS)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tunnel_vs_Direct)->ArgName("unix")->Arg(0)->Arg(1)->Iterations(CALLS)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenSsh_vs_Direct)->ArgName("unix")->Arg(0)->Arg(1)->Iterations(CALLS)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TestServerTunnel_vs_OpenSsh)->ArgName("unix")->Arg(0)->Arg(1)->Iterations(CALLS)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TestServerTunnel_vs_Direct)->ArgName("unix")->Arg(0)->Arg(1)->Iterations(CALLS)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    g_known_hosts = dir.filePath(QStringLiteral("known_hosts"));
    Emulator emulator;
    if (!emulator.start())
        return 1;
    g_emulator = &emulator;

    // The controller's configuration is looked up under our folder, not in the machine's /etc.
    SshServer test_server;
    const QString etc = dir.filePath(QStringLiteral("etc/kelmond/"));
    QDir().mkpath(etc);
    g_test_server_key = dir.filePath(QStringLiteral("id_client"));
    // ssh ignores a private key that others may read.
    if (SshServer::make_key(g_test_server_key)
        && QFile::setPermissions(g_test_server_key, QFile::ReadOwner | QFile::WriteOwner)
        && test_server.start({QStringLiteral("--password"), test_server.password(), QStringLiteral("--rewrite"),
                              QStringLiteral("/etc/kelmond/=") + etc, QStringLiteral("--authorized-keys"),
                              g_test_server_key + QStringLiteral(".pub")}))
        g_test_server = &test_server;

    OpenSshServer sshd;
    if (OpenSshServer::available() && sshd.start()) {
        g_sshd = &sshd;
        QFile list(g_known_hosts);
        if (list.open(QIODevice::WriteOnly | QIODevice::Append))
            list.write(sshd.known_hosts_line().toUtf8());
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
