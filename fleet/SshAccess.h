// SSH tunnels for work on many controllers (the command line, the overview): the saved password
// from the credential store, or one given for all; host keys checked against the program's
// known-hosts list, where an unknown key is refused unless new keys are allowed, and a changed
// key is always refused. Nobody is asked: there may be hundreds of controllers.
#pragma once

#include "connection/LocalTunnel.h"
#include "connection/OrvoSettings.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

class ServerProxy;

class SshAccess final {
public:
    struct Options {
        std::optional<QString> password;  // for every SSH connection (--password-stdin)
        bool accept_new_host_key = false;
        QString known_hosts_file;  // empty: the user's own list

        // No password, no new keys, and the known-hosts list the program's setting
        // "ssh/known_hosts_file" names.
        static Options of_program();
    };
    explicit SshAccess(Options options);
    ~SshAccess();

    static bool needs_tunnel(const OrvoSettings &record) { return record.ssh_use_tunnel && !record.is_unix_socket(); }

    // The local port of the record's tunnel, opened on first use; throws std::runtime_error
    // with the reason when it cannot be opened.
    int tunnel_port(const OrvoSettings &record);
    // A proxy for the record: direct, or through its tunnel.
    std::unique_ptr<ServerProxy> proxy(const OrvoSettings &record);

    // Forgets the tunnel of a record whose connection broke, so that the next use opens it anew.
    void drop(const QString &internal_id);

private:
    QString password_for(const OrvoSettings &record) const;

    Options options_;
    QHash<QString, std::shared_ptr<LocalTunnel>> tunnels_;
};
