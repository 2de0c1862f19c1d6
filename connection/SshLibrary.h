// What every part of the SSH tunnel shares: its logging, and the set-up of the SSH library's
// own logging on each thread that calls into it.
#pragma once

#include <QLoggingCategory>
#include <QString>

#include <stdexcept>

Q_DECLARE_LOGGING_CATEGORY(lc_ssh_tunnel)

namespace SshLibrary {

// The library keeps its log callback per thread: every thread that calls into it runs this first.
void install_logging();
// The library's verbosity that matches what the "libssh" category lets through.
int log_level();

// "host" for the standard port, else "host:port".
QString host_text(const QString &host, int port);

inline std::runtime_error error(const QString &text)
{
    return std::runtime_error(text.toStdString());
}

// Passphrase prompt for keys: never ask (the library would otherwise prompt on the terminal).
int refuse_passphrase(const char *prompt, char *buf, size_t len, int echo, int verify, void *userdata);

}  // namespace SshLibrary
