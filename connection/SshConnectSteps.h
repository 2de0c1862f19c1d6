// The SSH part of a connect attempt: the tunnel to the service, the switch to the service's
// Unix socket when its configuration names one, and enabling the service when asked to.
#pragma once

#include "connection/ConnectionFail.h"
#include "connection/LocalTunnel.h"
#include "connection/OrvoSettings.h"

#include <QString>

#include <memory>
#include <variant>

class SshConnectSteps final {
public:
    // What ends the attempt: the message and kind of its connect error.
    struct Failure {
        QString message;
        ConnectionFail kind;
    };
    using Outcome = std::variant<std::unique_ptr<LocalTunnel>, Failure>;

    SshConnectSteps(TunnelOpener opener, const OrvoSettings &settings, const QString &ssh_pass);

    // Runs the steps; the tunnel it returns forwards to target().
    Outcome run();
    const TunnelTarget &target() const { return target_; }

private:
    void use_remote_socket_if_configured(std::unique_ptr<LocalTunnel> &tunnel);
    // False when the service could not be enabled; `failure` then says why.
    bool enable_kelmond(LocalTunnel &tunnel, Failure &failure);

    TunnelOpener opener_;
    const OrvoSettings settings_;
    const QString ssh_pass_;
    TunnelTarget target_;
};
