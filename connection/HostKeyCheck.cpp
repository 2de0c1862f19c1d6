/*
 * Checks the server's host key of a connected session against the known-hosts list. verify first
 * reads the key and its SHA-256 fingerprint, so that every refusal can name them, then lets libssh
 * compare the session's key with the list. A matching key passes and a changed key of either kind
 * throws SshHostKeyChangedError. An unknown host goes to the verifier through ask_user, which
 * raises the shared asking_user flag while the verifier runs. Only an accepted key is written to
 * the list.
 */
#include "connection/HostKeyCheck.h"

#include "connection/LocalTunnel.h"
#include "connection/SshLibrary.h"
#include "connection/TunnelShared.h"

#include <QFile>

using SshLibrary::error;

HostKeyCheck::HostKeyCheck(ssh_session session, TunnelShared &shared) : session_(session), shared_(shared) {}

HostKeyInfo HostKeyCheck::read_server_key() const
{
    const QString where = SshLibrary::host_text(shared_.ssh_host, shared_.ssh_port);
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(session_, &key) != SSH_OK)
        throw error(QStringLiteral("Cannot read the host key of %1: %2").arg(where, QString::fromUtf8(ssh_get_error(session_))));
    HostKeyInfo info;
    info.host = shared_.ssh_host;
    info.port = shared_.ssh_port;
    info.key_type = QString::fromLatin1(ssh_key_type_to_char(ssh_key_type(key)));
    // The hash is freed only when it was made; when it was not, the fingerprint stays empty and
    // the check below refuses the host.
    unsigned char *hash = nullptr;
    size_t hash_len = 0;
    if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &hash_len) == 0) {
        char *text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hash_len);
        info.fingerprint = QString::fromLatin1(text);
        ssh_string_free_char(text);
        ssh_clean_pubkey_hash(&hash);
    }
    // The key is freed before that check, so the throw cannot leak it.
    ssh_key_free(key);
    if (info.fingerprint.isEmpty())
        throw error(QStringLiteral("Cannot compute the fingerprint of the host key of %1").arg(where));
    return info;
}

QString HostKeyCheck::known_hosts_list() const
{
    char *list_path = nullptr;
    // Shown in messages when libssh names no list path; the lookup itself is left to libssh.
    QString list = QStringLiteral("~/.ssh/known_hosts");
    if (ssh_options_get(session_, SSH_OPTIONS_KNOWNHOSTS, &list_path) == SSH_OK && list_path) {
        list = QFile::decodeName(list_path);
        ssh_string_free_char(list_path);
    }
    return list;
}

void HostKeyCheck::verify()
{
    const QString where = SshLibrary::host_text(shared_.ssh_host, shared_.ssh_port);
    const HostKeyInfo info = read_server_key();
    const QString list = known_hosts_list();

    // UNKNOWN and NOT_FOUND both lead to the question below; every other answer, including any
    // state this switch does not name, refuses.
    switch (ssh_session_is_known_server(session_)) {
    case SSH_KNOWN_HOSTS_OK:
        return;
    case SSH_KNOWN_HOSTS_CHANGED:
        throw SshHostKeyChangedError(
            QStringLiteral("The host key of %1 has changed: it now presents the %2 key %3. Someone may be intercepting "
                           "the connection, so it was refused. If the key was changed on purpose, remove the old entry "
                           "of %1 from %4.")
                .arg(where, info.key_type, info.fingerprint, list),
            info.host, info.port, info.fingerprint);
    case SSH_KNOWN_HOSTS_OTHER:
        throw SshHostKeyChangedError(
            QStringLiteral("The host %1 presents the %2 key %3, but a key of another type is on record for it. Someone "
                           "may be intercepting the connection, so it was refused. If the key was changed on purpose, "
                           "remove the old entry of %1 from %4.")
                .arg(where, info.key_type, info.fingerprint, list),
            info.host, info.port, info.fingerprint);
    case SSH_KNOWN_HOSTS_UNKNOWN:
    case SSH_KNOWN_HOSTS_NOT_FOUND:
        break;
    case SSH_KNOWN_HOSTS_ERROR:
    default:
        throw error(QStringLiteral("Cannot check the host key of %1 against %2: %3")
                        .arg(where, list, QString::fromUtf8(ssh_get_error(session_))));
    }

    // Without a verifier there is no one to ask, so an unknown host is always refused.
    if (!shared_.verifier)
        throw error(QStringLiteral("The host %1 is not in the known-hosts list %2 (%3 key %4); the connection was refused.")
                        .arg(where, list, info.key_type, info.fingerprint));
    if (!ask_user(info))
        throw error(QStringLiteral("The host key of %1 (%2 %3) was not accepted.").arg(where, info.key_type, info.fingerprint));
    // Failing to record the key does not undo the acceptance; the connection goes on and only a
    // warning is logged.
    if (ssh_session_update_known_hosts(session_) != SSH_OK)
        qCWarning(lc_ssh_tunnel, "Could not record the host key of %s in %s: %s", qUtf8Printable(where),
                  qUtf8Printable(list), ssh_get_error(session_));
    else
        qCInfo(lc_ssh_tunnel, "Recorded the %s key %s of %s in %s", qUtf8Printable(info.key_type),
               qUtf8Printable(info.fingerprint), qUtf8Printable(where), qUtf8Printable(list));
}

bool HostKeyCheck::ask_user(const HostKeyInfo &info)
{
    {
        // The lock is held only to flip the flag and wake waiters, and it is released before the
        // verifier runs, since that may block for as long as the user takes.
        std::lock_guard guard(shared_.lock);
        shared_.asking_user = true;
        shared_.changed.notify_all();
    }
    bool accepted = false;
    try {
        // An exception from the verifier leaves accepted false, so it counts as a refusal.
        accepted = shared_.verifier(info);
    } catch (const std::exception &e) {
        qCWarning(lc_ssh_tunnel, "Asking for the host key failed: %s", e.what());
    }
    std::lock_guard guard(shared_.lock);
    shared_.asking_user = false;
    shared_.changed.notify_all();
    // Checked after the answer, so a disconnect that came during the question wins even over an
    // accepted key.
    if (shared_.stop_requested)
        throw TunnelStopRequested{};
    return accepted;
}
