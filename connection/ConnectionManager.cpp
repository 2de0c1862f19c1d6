/*
 * Runs one controller connection at a time, or a local simulator in its place, and polls the
 * service's status on its own thread. kelmond_connect opens an SSH tunnel if one is asked for,
 * reads the service's version, method list and access level, and only then stores that state and
 * queues a hand-over for the polling thread. Other threads call the service through
 * call_remote_function, which takes lck_cli_ within a time limit, so calls run one at a time.
 * state_lock_ guards the settings and answers the getters return; tunnel_ref_lock_ guards the
 * tunnel pointer, and handover_lock_ the hand-over queue.
 */
#include "connection/ConnectionManager.h"

#include "connection/AccessLevel.h"
#include "connection/RemoteError.h"
#include "connection/ServerProxy.h"
#include "connection/SettingsStore.h"
#include "connection/SimulatorBackend.h"
#include "connection/SshConnectSteps.h"

#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>

namespace {
Q_LOGGING_CATEGORY(lc, "connectionmanager")

ConnectionManager *g_cm = nullptr;

// How long a guarded call waits for the call lock before it gives up.
constexpr std::chrono::milliseconds CALL_LOCK_WAIT{1000};

const QString PSSTART = QStringLiteral("psstart");
const QString PSSTOP = QStringLiteral("psstop");
const QString LIST_METHODS = QStringLiteral("system.listMethods");

// Accepts only a list in which every item is text. Anything else throws ProtocolError.
QStringList to_method_list(const QVariant &answer)
{
    if (answer.userType() != QMetaType::QVariantList)
        throw ProtocolError(QStringLiteral("system.listMethods did not answer a list"));
    QStringList names;
    for (const QVariant &item : answer.toList()) {
        if (item.userType() != QMetaType::QString)
            throw ProtocolError(QStringLiteral("system.listMethods answered a name that is no text"));
        names.append(item.toString());
    }
    return names;
}

// Requires an answer whose type is exactly Int. A Double or a numeric text such as "1" throws
// ProtocolError naming the method.
int to_int(const QVariant &answer, const char *method)
{
    if (answer.userType() != QMetaType::Int)
        throw ProtocolError(QStringLiteral("%1 did not answer an integer").arg(QString::fromLatin1(method)));
    return answer.toInt();
}

// Major, minor and patch from the first run of three dot-separated numbers.
std::array<int, 3> parse_version(const QString &text)
{
    // Static, so the pattern is compiled only once. A part too large for int makes toInt fail, so
    // "99999999999.0.1" throws ProtocolError rather than giving a wrong number.
    static const QRegularExpression pattern(QStringLiteral("([0-9]+)\\.([0-9]+)\\.([0-9]+)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        throw ProtocolError(QStringLiteral("Version text has no three numbers: %1").arg(text));
    std::array<int, 3> version{};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        version[static_cast<size_t>(i)] = match.captured(i + 1).toInt(&ok);
        if (!ok)
            throw ProtocolError(QStringLiteral("Version number out of range: %1").arg(text));
    }
    return version;
}

}  // namespace

// Returns the manager given to set_cm. It asserts that set_cm has been called.
ConnectionManager &cm()
{
    Q_ASSERT(g_cm);
    return *g_cm;
}

void set_cm(ConnectionManager *manager) { g_cm = manager; }

// The metatype registrations let OrvoSettings, ConnectionFail and StatusKind travel in signals
// delivered across threads.
ConnectionManager::ConnectionManager(int cycle_time_ms, QObject *parent)
    : QThread(parent), cycle_time_(cycle_time_ms)
{
    qRegisterMetaType<OrvoSettings>();
    qRegisterMetaType<ConnectionFail>();
    qRegisterMetaType<StatusKind>();
    HttpTransport::global_init();
}

// stop requests interruption and wakes the poll loop's sleep. wait then blocks until run has
// returned, so the thread never outlives the object.
ConnectionManager::~ConnectionManager()
{
    stop();
    wait();
}

QStringList ConnectionManager::xml_funcs() const
{
    std::lock_guard guard(state_lock_);
    return xml_funcs_;
}

std::array<int, 3> ConnectionManager::kelmond_version() const
{
    std::lock_guard guard(state_lock_);
    return kelmond_version_;
}

QString ConnectionManager::kelmond_version_str() const
{
    std::lock_guard guard(state_lock_);
    return kelmond_version_str_;
}

QString ConnectionManager::local_address() const
{
    std::lock_guard guard(state_lock_);
    return local_address_;
}

QString ConnectionManager::simulating_configrsc() const
{
    std::lock_guard guard(state_lock_);
    return simulating_configrsc_;
}

QString ConnectionManager::simulating_procimg() const
{
    std::lock_guard guard(state_lock_);
    return simulating_procimg_;
}

OrvoSettings ConnectionManager::settings() const
{
    std::lock_guard guard(state_lock_);
    return settings_;
}

void ConnectionManager::update_settings(const std::function<void(OrvoSettings &)> &change)
{
    std::lock_guard guard(state_lock_);
    // change runs while state_lock_ is held, so its edit is never seen half done by the getters.
    change(settings_);
}

void ConnectionManager::set_tunnel_opener(TunnelOpener opener, HostKeyChecker checker)
{
    std::lock_guard guard(state_lock_);
    tunnel_opener_ = std::move(opener);
    host_key_checker_ = std::move(checker);
}

// The checker is copied under the lock and called without it, so a slow check does not hold up the
// getters. When no checker is set, nothing is checked.
void ConnectionManager::check_host_key(const OrvoSettings &settings) const
{
    HostKeyChecker checker;
    {
        std::lock_guard guard(state_lock_);
        checker = host_key_checker_;
    }
    if (checker)
        checker(TunnelTarget{settings.address, settings.ssh_port, settings.port, {}}, settings.ssh_user);
}

// Also sets the access level back to NOT_CONNECTED and clears tunnel_refused_, which lets tunnels
// be rebuilt again after the next connect.
void ConnectionManager::_clear_settings()
{
    std::lock_guard guard(state_lock_);
    settings_ = OrvoSettings();
    ssh_pass_.clear();
    kelmond_version_ = {0, 0, 0};
    kelmond_version_str_.clear();
    local_address_.clear();
    xml_funcs_.clear();
    xml_mode_ = AccessLevel::NOT_CONNECTED;
    tunnel_target_ = {};
    tunnel_refused_ = false;
}

// Negative codes are the states given in the cases, and 0 means not running. Any other code, such
// as 3, gives "Finished with exit code 3" as stopped.
std::pair<QString, StatusKind> ConnectionManager::status_for_exit_code(int code)
{
    switch (code) {
    case -1: return {tr("Running"), StatusKind::running};
    case -2: return {tr("PLC file not found"), StatusKind::fault};
    case -3: return {tr("Not running (no status)"), StatusKind::stopped};
    case -9: return {tr("Program killed"), StatusKind::fault};
    case -15: return {tr("Program terminated"), StatusKind::fault};
    case 0: return {tr("Not running"), StatusKind::stopped};
    default: return {tr("Finished with exit code %1").arg(code), StatusKind::stopped};
    }
}

// ------------------------------------------------------------------ connect and disconnect

void ConnectionManager::fail_connect(const QString &message, ConnectionFail kind, const OrvoSettings &settings)
{
    emit connect_error(tr("Error"), message, kind, settings);
}

// Disconnects any earlier connection or simulation first. Every failure emits connect_error and
// returns false. Only an SSH_CONNECT failure also clears the stored settings.
bool ConnectionManager::kelmond_connect(const OrvoSettings &settings, const QString &ssh_pass)
{
    kelmond_disconnect();

    // An address that is a Unix socket is never tunneled, even when ssh_use_tunnel is set.
    const bool via_tunnel = settings.ssh_use_tunnel && !settings.is_unix_socket();
    std::unique_ptr<LocalTunnel> tunnel;
    TunnelTarget target;
    int tunnel_port = 0;
    if (via_tunnel) {
        TunnelOpener opener;
        {
            std::lock_guard guard(state_lock_);
            opener = tunnel_opener_;
        }
        SshConnectSteps steps(opener, settings, ssh_pass);
        SshConnectSteps::Outcome outcome = steps.run();
        if (auto *failure = std::get_if<SshConnectSteps::Failure>(&outcome)) {
            if (failure->kind == ConnectionFail::SSH_CONNECT)
                _clear_settings();
            fail_connect(failure->message, failure->kind, settings);
            return false;
        }
        tunnel = std::move(std::get<std::unique_ptr<LocalTunnel>>(outcome));
        target = steps.target();
        tunnel_port = tunnel->local_tunnel_port();
    }
    // Without a tunnel, tunnel_port stays 0.
    std::unique_ptr<ServerProxy> proxy = create_server_proxy(settings, tunnel_port);

    QString version_str;
    std::array<int, 3> version{};
    QStringList methods;
    int mode = -1;
    try {
        // All three answers are read before any state is stored. A failure therefore leaves the
        // manager as kelmond_disconnect left it, apart from the tunnel closed below.
        const QVariant answer = proxy->call(QStringLiteral("version"));
        if (answer.userType() != QMetaType::QString)
            throw ProtocolError(QStringLiteral("version did not answer a text"));
        version_str = answer.toString();
        version = parse_version(version_str);
        methods = to_method_list(proxy->call(LIST_METHODS));
        mode = to_int(proxy->call(QStringLiteral("xmlmodus")), "xmlmodus");
    } catch (const RemoteError &e) {
        qCCritical(lc, "Connect to %s failed: %s (%s)", qUtf8Printable(settings.address), qUtf8Printable(e.text()),
                   qUtf8Printable(e.kind_name()));
        emit connection_error_observed(e.text());
        // Nothing else keeps the tunnel of a failed attempt: close it here.
        if (tunnel)
            tunnel->disconnect();
        if (via_tunnel)
            fail_connect(tr("Cannot connect to Kelmond service through SSH tunnel.\n\nPossible reasons:\n"
                            "- Kelmond service is not running. Activate service on your Orvo.\n"
                            "- Kelmond XML-RPC service is not bound to localhost.\n"
                            "- ACL permission is not set for 127.0.0.1."),
                         ConnectionFail::NO_XML_RPC_VIA_TUNNEL, settings);
        else
            fail_connect(tr("Cannot connect to Kelmond XML-RPC service.\n\nPossible reasons:\n"
                            "- Orvo is offline.\n"
                            "- Kelmond service is not running. Activate service on your Orvo.\n"
                            "- Kelmond XML-RPC service is bound to localhost only.\n"
                            "- The ACL permission is not set for your IP.\n\n"
                            "Use 'Connect via SSH' to use encrypted connection or run "
                            "'sudo kelmond_secure_installation' on Orvo to set up direct remote access."),
                         ConnectionFail::NO_XML_RPC, settings);
        return false;
    }

    {
        // The settings and answers are stored before the proxy is published under lck_cli_. So a
        // thread that finds connected_ set also finds the version, methods and access level.
        std::lock_guard guard(state_lock_);
        settings_ = settings;
        settings_.ssh_enable_kelmond = false;
        ssh_pass_ = ssh_pass;
        kelmond_version_ = version;
        kelmond_version_str_ = version_str;
        local_address_ = proxy->transport().local_address();
        xml_funcs_ = methods;
        xml_mode_ = mode;
        tunnel_target_ = target;
    }
    {
        std::lock_guard guard(lck_cli_);
        {
            std::lock_guard ref(tunnel_ref_lock_);
            // The tunnel is replaced under tunnel_ref_lock_ as well, because open_tunnel_forward
            // reads it under that lock alone.
            ssh_tunnel_server_ = std::move(tunnel);
        }
        tunnel_port_ = tunnel_port;
        cli_ = std::move(proxy);
        connected_ = true;
        std::lock_guard handover(handover_lock_);
        // poll_round builds its own proxy from this hand-over, so polling does not share cli_ with
        // the guarded calls.
        cli_connect_.enqueue({settings, tunnel_port});
    }
    qCInfo(lc, "Connected to %s, Kelmond %s, access level %d", qUtf8Printable(settings.address),
           qUtf8Printable(version_str), mode);
    emit connection_established();
    return true;
}

void ConnectionManager::kelmond_disconnect()
{
    // While a simulation runs, a disconnect ends the simulation instead and returns.
    if (simulating_) {
        end_simulation();
        return;
    }
    if (!connected_)
        return;
    emit connection_disconnecting();
    // Only what windows changed during the connection goes back, and only into the entry that
    // is still saved: edits and deletions made in the editor meanwhile stay as they are.
    const OrvoSettings record = settings();
    // The last-used values are written back before the settings are cleared below. If the entry is
    // no longer saved, they are only logged as dropped.
    if (!write_back_last_used(record, record.store()))
        qCDebug(lc, "The connection %s is no longer saved; its last-used values are dropped", qUtf8Printable(record.name));
    {
        std::lock_guard guard(lck_cli_);
        // psstop is sent only when the last psstart or psstop passed through call_remote_function
        // was psstart. A failure is only logged, so the disconnect still completes.
        if (ps_started_ && cli_) {
            try {
                cli_->call(PSSTOP);
            } catch (const RemoteError &e) {
                qCDebug(lc, "psstop at disconnect failed: %s", qUtf8Printable(e.text()));
            }
        }
        _clear_settings();
        cli_.reset();
        connected_ = false;
        tunnel_port_ = 0;
        // The tunnel is closed under lck_cli_, and the pointer is reset under tunnel_ref_lock_. A
        // copy held by open_tunnel_forward keeps the object alive until that copy is released.
        if (ssh_tunnel_server_) {
            ssh_tunnel_server_->disconnect();
            std::lock_guard ref(tunnel_ref_lock_);
            ssh_tunnel_server_.reset();
        }
    }
    emit connection_disconnected();
}

// ------------------------------------------------------------------ local simulator

bool ConnectionManager::kelmond_simulate(const QString &configrsc, const QString &procimg, bool clean_existing,
                                         bool keep_values, bool remove_image_at_end)
{
    qCDebug(lc, "ConnectionManager.start_simulate");
    // A restart on the image in use keeps the file, whatever the stop action says: the new start
    // is to find the values it holds.
    if (simulating_ && SimulatorBackend::same_file(simulating_procimg(), procimg))
        end_simulation(false);
    else
        kelmond_disconnect();
    using Start = SimulatorBackend::Start;
    // clean_existing wins over keep_values. With both false, the simulator starts with
    // LumexaDefaults.
    const Start how = clean_existing ? Start::EmptyImage : keep_values ? Start::KeepValues : Start::LumexaDefaults;
    std::unique_ptr<SimulatorBackend> backend;
    try {
        // The backend is built before any state changes. A SimulatorError therefore leaves the
        // manager disconnected, with the image file removed only under the condition below.
        backend = std::make_unique<SimulatorBackend>(configrsc, procimg, how);
    } catch (const SimulatorError &e) {
        qCCritical(lc, "Could not start the simulator: %s", qUtf8Printable(e.text()));
        emit connection_error_observed(e.text());
        // A file refused as process image is left alone: it may be anything of the user's.
        if (e.image_touched() && remove_image_at_end)
            QFile::remove(procimg);
        return false;
    }
    {
        std::lock_guard state(state_lock_);
        // The method list becomes the simulator's own, so code that checks xml_funcs sees what the
        // simulator answers.
        xml_funcs_ = SimulatorBackend::methods();
        simulating_configrsc_ = configrsc;
        simulating_procimg_ = procimg;
        remove_image_at_end_ = remove_image_at_end;
    }
    {
        std::lock_guard guard(lck_cli_);
        simulator_ = std::move(backend);
        simulating_ = true;
    }
    qCInfo(lc, "Simulating with %s on %s", qUtf8Printable(configrsc), qUtf8Printable(procimg));
    emit connection_established();
    return true;
}

void ConnectionManager::reset_simulator(bool zero)
{
    std::lock_guard guard(lck_cli_);
    if (simulator_)
        simulator_->reset(zero);
}

void ConnectionManager::end_simulation(bool may_remove_image)
{
    emit connection_disconnecting();
    std::unique_ptr<SimulatorBackend> backend;
    {
        // Waits for a call in progress; later calls find no simulator.
        std::lock_guard guard(lck_cli_);
        // The backend is moved out under the lock; ending it and destroying it happen outside the
        // lock.
        backend = std::move(simulator_);
        simulating_ = false;
    }
    if (!backend)
        return;  // another thread ended it meanwhile
    const QString procimg = backend->procimg();
    backend->end();
    backend.reset();
    bool remove_image_now = false;
    {
        std::lock_guard state(state_lock_);
        // The image is removed only when this stop allows it and the start asked for it. A restart
        // on the same image passes false, so the file stays.
        remove_image_now = may_remove_image && remove_image_at_end_;
        simulating_configrsc_.clear();
        simulating_procimg_.clear();
        remove_image_at_end_ = false;
    }
    if (remove_image_now)
        QFile::remove(procimg);
    _clear_settings();
    qCDebug(lc, "Simulator destroyed.");
    emit connection_disconnected();
}

// ------------------------------------------------------------------ guarded calls

QVariant ConnectionManager::call_remote_function(const QString &name, const QVariantList &args,
                                                 const QVariant &default_value, bool raise_exception)
{
    // Either throws ConnectionError or returns default_value, as raise_exception decides.
    auto not_connected = [&] {
        qCCritical(lc, "Not connected while calling %s", qUtf8Printable(name));
        if (raise_exception)
            throw ConnectionError(QStringLiteral("Connection manager not connected"));
        return default_value;
    };
    // This first check is made without lck_cli_, so the connection is checked again after the lock
    // is taken.
    if (!connected_ && !simulating_)
        return not_connected();
    // The simulator's psstart is not the service's: the flag stays for the service's own.
    const bool reload_methods = (name == PSSTART || name == PSSTOP) && !simulating_;
    // ps_started_ is set before the call is made, whether or not the call then succeeds.
    if (reload_methods)
        ps_started_ = name == PSSTART;

    std::unique_lock call_lock(lck_cli_, std::defer_lock);
    // Waits at most CALL_LOCK_WAIT for another call to finish, then gives up with a warning, and
    // throws or returns default_value.
    if (!call_lock.try_lock_for(CALL_LOCK_WAIT)) {
        qCWarning(lc, "Can not get lock of connection for %s", qUtf8Printable(name));
        if (raise_exception)
            throw ConnectionError(QStringLiteral("Can not get lock of connection"));
        return default_value;
    }

    // While simulating, the simulator answers every call, with no network involved.
    if (simulator_)
        return simulator_->answer(name, args, default_value);
    if (!cli_)
        return not_connected();  // the connection ended while this call waited for the lock
    try {
        QVariant result = cli_->call(name, args);
        if (reload_methods) {
            // After psstart or psstop, the method list is read again on the same proxy, still
            // under lck_cli_, and stored under state_lock_.
            QStringList methods = to_method_list(cli_->call(LIST_METHODS));
            std::lock_guard state(state_lock_);
            xml_funcs_ = methods;
        }
        return result;
    } catch (const RemoteError &e) {
        // Only a RemoteError is caught. has_error_ makes the next successful poll emit
        // connection_recovered.
        has_error_ = true;
        qCCritical(lc, "Error while calling %s: %s", qUtf8Printable(name), qUtf8Printable(e.text()));
        if (raise_exception)
            throw;
        return default_value;
    }
}

std::unique_ptr<ServerProxy> ConnectionManager::get_cli() const
{
    // Not under the call lock: a write batch must not wait behind a guarded call in flight.
    OrvoSettings record;
    {
        std::lock_guard guard(state_lock_);
        // The proxy is built from a copy of the settings and the current tunnel port. The caller
        // owns it and calls through it without lck_cli_.
        record = settings_;
    }
    return create_server_proxy(record, tunnel_port_);
}

// ------------------------------------------------------------------ polling loop

void ConnectionManager::stop()
{
    requestInterruption();
    // The wake is sent under sleep_lock_, so run cannot miss it between checking the predicate and
    // starting to wait.
    std::lock_guard guard(sleep_lock_);
    wake_.notify_all();
}

void ConnectionManager::run()
{
    std::unique_ptr<ServerProxy> proxy;
    while (!isInterruptionRequested()) {
        poll_round(proxy);
        std::unique_lock guard(sleep_lock_);
        // Sleeps cycle_time_ milliseconds, or returns at once when stop requests interruption.
        wake_.wait_for(guard, std::chrono::milliseconds(cycle_time_), [this] { return isInterruptionRequested(); });
    }
}

void ConnectionManager::poll_round(std::unique_ptr<ServerProxy> &proxy)
{
    if (simulating_) {
        // Dropping the proxy means that after the next connect, only its hand-over can supply one.
        proxy.reset();
        emit status_changed(tr("Simulating"), StatusKind::simulating);
        return;
    }
    if (!connected_) {
        proxy.reset();
        emit status_changed(tr("Not connected"), StatusKind::not_connected);
        return;
    }
    {
        // Only the newest hand-over matters: older ones belong to connections already replaced.
        std::lock_guard guard(handover_lock_);
        // If two connects queue hand-overs before a poll, only the second one's proxy is built.
        if (!cli_connect_.isEmpty()) {
            Handover latest = cli_connect_.last();
            cli_connect_.clear();
            proxy = create_server_proxy(latest.settings, latest.tunnel_port);
        }
    }
    // Connected but not yet handed over: nothing is polled this cycle.
    if (!proxy)
        return;

    int exit_code = 0;
    try {
        exit_code = to_int(proxy->call(QStringLiteral("plcexitcode")), "plcexitcode");
        // When xml_mode_refresh_ is set, the access level is read again once and the flag is
        // cleared.
        if (xml_mode_refresh_) {
            xml_mode_ = to_int(proxy->call(QStringLiteral("xmlmodus")), "xmlmodus");
            xml_mode_refresh_ = false;
        }
    } catch (const RemoteError &e) {
        qCWarning(lc, "Polling failed: %s | %s", qUtf8Printable(e.text()), qUtf8Printable(e.kind_name()));
        emit status_changed(tr("Server error"), StatusKind::fault);
        has_error_ = true;
        // After a refused host key the status bar keeps that reason rather than this echo of it.
        if (!tunnel_refused_)
            emit connection_error_observed(e.happened());
        // Any polling failure tries the tunnel. rebuild_tunnel returns at once for a direct
        // connection or a tunnel that is still up.
        rebuild_tunnel(proxy);
        return;
    }
    // exchange clears the flag, so connection_recovered is emitted once per error spell.
    if (has_error_.exchange(false))
        emit connection_recovered();
    const auto [text, kind] = status_for_exit_code(exit_code);
    emit status_changed(text, kind);
}

int ConnectionManager::open_tunnel_forward(int remote_port, std::chrono::milliseconds timeout,
                                           const std::atomic<bool> *cancelled) const
{
    // The shared copy keeps the tunnel alive during open_forward, even if a disconnect resets the
    // member meanwhile.
    std::shared_ptr<LocalTunnel> tunnel;
    {
        std::lock_guard ref(tunnel_ref_lock_);
        tunnel = ssh_tunnel_server_;
    }
    if (!tunnel)
        throw std::runtime_error("Not connected through an SSH tunnel");
    return tunnel->open_forward(remote_port, timeout, cancelled);
}

void ConnectionManager::rebuild_tunnel(std::unique_ptr<ServerProxy> &proxy)
{
    // After a refused host key, nothing is retried until _clear_settings resets the flag at the
    // next connect or disconnect.
    if (tunnel_refused_)
        return;
    {
        std::lock_guard guard(lck_cli_);
        // Returns when there is no tunnel (a direct connection) or the tunnel is still connected.
        if (!ssh_tunnel_server_ || ssh_tunnel_server_->connected())
            return;
        ssh_tunnel_server_->disconnect();
    }
    OrvoSettings record;
    QString pass;
    TunnelOpener opener;
    TunnelTarget target;
    {
        std::lock_guard guard(state_lock_);
        record = settings_;
        pass = ssh_pass_;
        opener = tunnel_opener_;
        target = tunnel_target_;
    }
    if (!opener)
        return;
    std::unique_ptr<LocalTunnel> tunnel;
    try {
        // The new tunnel forwards to where the connect found the service: its TCP port or socket.
        tunnel = opener(target, record.ssh_user, pass);
    } catch (const SshHostKeyChangedError &e) {
        // Possibly someone in between: say so once, and leave the tunnel down until the user
        // connects again and so decides about the key.
        qCWarning(lc, "Rebuilding the SSH tunnel was refused: %s", e.what());
        tunnel_refused_ = true;
        emit connection_error_observed(tr("The SSH host key of %1 has changed; its new fingerprint is %2. The "
                                          "connection was refused and is not retried: check the key, then connect "
                                          "again.")
                                           .arg(e.host_text(), e.fingerprint));
        return;
    } catch (const std::exception &e) {
        qCDebug(lc, "Rebuilding the SSH tunnel failed: %s", e.what());
        return;
    }
    // The polling thread switches to the new tunnel's port for its next round.
    proxy = create_server_proxy(record, tunnel->local_tunnel_port());
    {
        std::lock_guard guard(lck_cli_);
        // connected_ is checked again under lck_cli_, because the opener ran without any lock
        // held.
        if (!connected_) {
            // Disconnected meanwhile: the new tunnel belongs to nobody.
            tunnel->disconnect();
            return;
        }
        // cli_ gets its own proxy on the new port, and tunnel_port_ is updated, so proxies from
        // get_cli also use the new tunnel.
        cli_ = create_server_proxy(record, tunnel->local_tunnel_port());
        tunnel_port_ = tunnel->local_tunnel_port();
        std::lock_guard ref(tunnel_ref_lock_);
        ssh_tunnel_server_ = std::move(tunnel);
    }
    emit connection_recovered();
}
