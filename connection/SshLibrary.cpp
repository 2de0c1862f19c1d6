#include "connection/SshLibrary.h"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

Q_LOGGING_CATEGORY(lc_ssh_tunnel, "ssh_tunneling")

namespace {

// The SSH library's own records; its debug output is wanted only when asked for.
Q_LOGGING_CATEGORY(lc_libssh, "libssh", QtInfoMsg)

void libssh_log(int priority, const char * /*function*/, const char *buffer, void * /*userdata*/)
{
    // The library reports its failures to us as return values; what it logs is background.
    if (priority <= SSH_LOG_WARNING)
        qCInfo(lc_libssh, "%s", buffer);
    else
        qCDebug(lc_libssh, "%s", buffer);
}

}  // namespace

namespace SshLibrary {

int log_level()
{
    if (lc_libssh().isDebugEnabled())
        return SSH_LOG_PROTOCOL;
    return lc_libssh().isInfoEnabled() ? SSH_LOG_WARNING : SSH_LOG_NOLOG;
}

void install_logging()
{
    ssh_set_log_callback(libssh_log);
    ssh_set_log_level(log_level());
}

QString host_text(const QString &host, int port)
{
    return port == 22 ? host : QStringLiteral("%1:%2").arg(host).arg(port);
}

int refuse_passphrase(const char *, char *, size_t, int, int, void *)
{
    return -1;
}

}  // namespace SshLibrary
