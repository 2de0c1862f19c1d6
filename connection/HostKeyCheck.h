// Checks the host key of a freshly connected SSH session against the known-hosts list: a known
// key passes, a changed key is refused, and an unknown host is trusted only when the verifier
// says so, after which its key is recorded.
#pragma once

#include "connection/HostKeyInfo.h"

#include <libssh/libssh.h>

class TunnelShared;

class HostKeyCheck final {
public:
    // `shared` carries the host, the verifier and the flag that pauses the start timeout while
    // the user decides.
    HostKeyCheck(ssh_session session, TunnelShared &shared);

    // Throws SshHostKeyChangedError for a key other than the one on record, std::runtime_error for
    // any other refusal (each naming host, key type and fingerprint),
    // and TunnelStopRequested when a disconnect came while the user was asked.
    void verify();

private:
    HostKeyInfo read_server_key() const;
    QString known_hosts_list() const;
    bool ask_user(const HostKeyInfo &info);

    ssh_session session_;
    TunnelShared &shared_;
};
