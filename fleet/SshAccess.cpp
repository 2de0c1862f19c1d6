/*
 * Opens SSH tunnels on demand and caches them per record's internal id, so later calls for the
 * same controller reuse a live tunnel. The password comes from the shared option first, else from
 * the credential store. Host keys go through a verifier that returns the fixed accept-new choice.
 * `proxy` connects directly or through the tunnel port, `drop` disconnects and forgets one tunnel,
 * and the destructor disconnects every cached tunnel.
 */
#include "fleet/SshAccess.h"

#include "connection/HostKeyInfo.h"
#include "connection/PasswordStore.h"
#include "connection/SSHLocalTunnel.h"
#include "connection/ServerProxy.h"
#include "connection/SettingsStore.h"
#include "connection/SshConnectSteps.h"

#include <stdexcept>

SshAccess::Options SshAccess::Options::of_program()
{
    Options options;
    options.known_hosts_file = settings().value(QStringLiteral("ssh/known_hosts_file")).toString();
    return options;
}

SshAccess::SshAccess(Options options) : options_(std::move(options)) {}

SshAccess::~SshAccess()
{
    for (const auto &tunnel : std::as_const(tunnels_))
        tunnel->disconnect();
}

QString SshAccess::password_for(const OrvoSettings &record) const
{
    if (options_.password)
        return *options_.password;
    // The store is read only for a record flagged as saved, with a non-empty id other than the
    // legacy id; every other case ends in the throw below.
    if (record.ssh_saved_password && !record.internal_id.isEmpty() && record.internal_id != QLatin1String(OrvoSettings::LEGACY_ID)) {
        try {
            if (const auto saved = PasswordStore::read(PasswordStore::service_name(record.internal_id), record.ssh_user))
                return *saved;
        } catch (const PasswordStoreError &e) {
            throw std::runtime_error(std::string("the credential store is not available: ") + e.what());
        }
    }
    throw std::runtime_error("no saved SSH password; give it with --password-stdin");
}

int SshAccess::tunnel_port(const OrvoSettings &record)
{
    // A cached tunnel that is no longer connected is not reused: a new one is opened and the
    // insert below replaces it under the same id.
    if (const auto found = tunnels_.constFind(record.internal_id); found != tunnels_.constEnd() && (*found)->connected())
        return (*found)->local_tunnel_port();
    const bool accept_new = options_.accept_new_host_key;
    // Runs on the tunnel's worker thread; nobody is asked on a command line.
    HostKeyVerifier verifier = [accept_new](const HostKeyInfo &) { return accept_new; };
    SshTunnelOptions ssh_options;
    ssh_options.known_hosts_file = options_.known_hosts_file;
    // Four times the record's timeout, at least one second: timeout 0 gives 4 s, timeout 5 gives
    // 20 s.
    ssh_options.start_timeout = std::chrono::seconds(std::max(1, record.timeout) * 4);
    // The change is made on a copy, so the caller's record is left as it was.
    OrvoSettings target = record;
    target.ssh_enable_kelmond = false;
    SshConnectSteps steps(make_ssh_tunnel_opener(verifier, ssh_options), target, password_for(record));
    auto outcome = steps.run();
    if (auto *failure = std::get_if<SshConnectSteps::Failure>(&outcome))
        throw std::runtime_error(failure->message.simplified().toStdString());
    std::shared_ptr<LocalTunnel> tunnel = std::move(std::get<std::unique_ptr<LocalTunnel>>(outcome));
    tunnels_.insert(record.internal_id, tunnel);
    return tunnel->local_tunnel_port();
}

std::unique_ptr<ServerProxy> SshAccess::proxy(const OrvoSettings &record)
{
    // Port 0 is passed when the record needs no tunnel.
    return create_server_proxy(record, needs_tunnel(record) ? tunnel_port(record) : 0);
}

void SshAccess::drop(const QString &internal_id)
{
    if (const auto tunnel = tunnels_.take(internal_id))
        tunnel->disconnect();
}
