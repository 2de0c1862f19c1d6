// Owns the program's one live connection to a controller's service, serialises the calls made
// through it and polls the PLC program's status once per cycle on its own thread.
#pragma once

#include "connection/StatusKind.h"
#include "connection/AccessLevel.h"
#include "connection/CallLock.h"
#include "connection/ConnectionFail.h"
#include "connection/LocalTunnel.h"
#include "connection/OrvoSettings.h"

#include <QQueue>
#include <QStringList>
#include <QThread>
#include <QVariant>

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class ServerProxy;
class SimulatorBackend;


class ConnectionManager final : public QThread {
    Q_OBJECT

public:
    explicit ConnectionManager(int cycle_time_ms = 1000, QObject *parent = nullptr);
    ~ConnectionManager() override;

    // ---- state, readable from any thread
    bool connected() const { return connected_; }
    bool simulating() const { return simulating_; }
    // The simulator's Lumexa and process-image files; empty when not simulating.
    QString simulating_configrsc() const;
    QString simulating_procimg() const;
    int xml_mode() const { return xml_mode_; }
    QStringList xml_funcs() const;
    bool has_xml_func(const QString &name) const { return xml_funcs().contains(name); }
    std::array<int, 3> kelmond_version() const;
    QString kelmond_version_str() const;
    // This program's IP address on the connection to the service, as the connection made it
    // (the service's end of an SSH tunnel is the controller itself); empty on a Unix socket.
    QString local_address() const;

    // A copy of the live record; change its last-used fields with update_settings.
    OrvoSettings settings() const;
    void update_settings(const std::function<void(OrvoSettings &)> &change);

    // ---- operations
    // Connects with a saved connection; runs on a background thread. Announces the outcome
    // by signals as well.
    bool kelmond_connect(const OrvoSettings &settings, const QString &ssh_pass = {});
    void kelmond_disconnect();

    // Starts the local simulator on a process-image file (after ending any live connection);
    // `clean_existing` starts from an empty image, `keep_values` leaves the file's values as they
    // are; `remove_image_at_end` deletes the image file when the simulation ends or fails on it.
    // True when the simulation runs; a failure is announced by connection_error_observed.
    bool kelmond_simulate(const QString &configrsc, const QString &procimg, bool clean_existing,
                          bool keep_values = false, bool remove_image_at_end = false);
    // Puts the simulation back to its start values, or to zero bytes with `zero`.
    void reset_simulator(bool zero);

    // Calls a service method under the call lock. Failures are logged and give `default_value`,
    // or are thrown unchanged when `raise_exception` is set.
    QVariant call_remote_function(const QString &name, const QVariantList &args = {},
                                  const QVariant &default_value = {}, bool raise_exception = false);

    // A new proxy of the live connection for work outside the lock; the caller owns it.
    std::unique_ptr<ServerProxy> get_cli() const;

    // The polling loop reads the access level again in its next round.
    void refresh_xml_mode() { xml_mode_refresh_ = true; }

    // Tunnels come from here; without an opener, SSH connections fail.
    // `checker`, when given, lets check_host_key ask about the host before any password is typed.
    void set_tunnel_opener(TunnelOpener opener, HostKeyChecker checker = {});
    // Checks the host key of `settings`' SSH server (any thread); throws the tunnel's errors.
    // Without a checker nothing is checked here: the tunnel still checks when it connects.
    void check_host_key(const OrvoSettings &settings) const;

    // One more forward through the live connection's SSH tunnel, to `remote_port` on the
    // controller (the image server's, for the fast trace): the connected socket, which the
    // caller owns and closes. Any thread; throws std::runtime_error as LocalTunnel::open_forward,
    // and when the connection has no tunnel.
    int open_tunnel_forward(int remote_port, std::chrono::milliseconds timeout,
                            const std::atomic<bool> *cancelled = nullptr) const;

    // Asks the polling loop to end; it stops within one call in progress.
    void stop();

    // Status text and kind for a PLC exit code.
    static std::pair<QString, StatusKind> status_for_exit_code(int code);

signals:
    void connect_error(const QString &title, const QString &message, ConnectionFail kind, const OrvoSettings &settings);
    void connection_established();
    void connection_disconnected();
    void connection_disconnecting();
    void connection_error_observed(const QString &message);
    void status_changed(const QString &status, StatusKind kind);
    void connection_recovered();

protected:
    void run() override;

private:
    struct Handover {
        OrvoSettings settings;
        int tunnel_port = 0;
    };

    void poll_round(std::unique_ptr<ServerProxy> &proxy);
    void rebuild_tunnel(std::unique_ptr<ServerProxy> &proxy);
    void fail_connect(const QString &message, ConnectionFail kind, const OrvoSettings &settings);
    void _clear_settings();
    // Ends the simulation; the process-image file goes when the simulation was started to remove it
    // at its end and `may_remove_image` allows it.
    void end_simulation(bool may_remove_image = true);

    const int cycle_time_;

    // Guards _cli and the tunnel while they are used or replaced. Standard mutexes throughout:
    // thread checkers see their ordering, which they cannot see inside Qt's.
    mutable CallLock lck_cli_;
    std::unique_ptr<ServerProxy> cli_;
    // Shared so that a forward can be opened on it without the call lock (see tunnel_ref_lock_).
    std::shared_ptr<LocalTunnel> ssh_tunnel_server_;
    // The local simulator, in place of a proxy; `simulating_` is set exactly while it is.
    std::unique_ptr<SimulatorBackend> simulator_;

    // Guards the fields that are replaced as a whole by connect and disconnect.
    mutable std::mutex state_lock_;
    OrvoSettings settings_;
    QString ssh_pass_;
    std::array<int, 3> kelmond_version_{0, 0, 0};
    QString kelmond_version_str_;
    QString local_address_;
    QStringList xml_funcs_;
    TunnelOpener tunnel_opener_;
    HostKeyChecker host_key_checker_;
    TunnelTarget tunnel_target_;
    QString simulating_configrsc_;
    QString simulating_procimg_;
    bool remove_image_at_end_ = false;

    // Taken beside lck_cli_ where ssh_tunnel_server_ is replaced, and alone to read it.
    mutable std::mutex tunnel_ref_lock_;

    std::mutex handover_lock_;
    QQueue<Handover> cli_connect_;

    // Local port of ssh_tunnel_server_ (0 without one), kept beside it so that get_cli never
    // waits for the call lock.
    std::atomic_int tunnel_port_{0};
    std::atomic_bool connected_{false};
    std::atomic_bool simulating_{false};
    std::atomic_int xml_mode_{AccessLevel::NOT_CONNECTED};
    std::atomic_bool has_error_{false};
    std::atomic_bool ps_started_{false};
    std::atomic_bool xml_mode_refresh_{false};
    // The server refused a tunnel rebuild with a changed host key: no more rebuilds (and no
    // more reports of the failing polls) until the next connect.
    std::atomic_bool tunnel_refused_{false};

    std::mutex sleep_lock_;
    std::condition_variable wake_;
};

// The program's one connection manager, created at start.
ConnectionManager &cm();
void set_cm(ConnectionManager *manager);
