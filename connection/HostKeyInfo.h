// The server's host key as the tunnel shows it when it asks whether to trust a host.
#pragma once

#include <QString>

#include <functional>

// The server's host key as shown to the user for a host not yet in the known-hosts list.
struct HostKeyInfo {
    QString host;
    int port = 22;
    QString key_type;     // e.g. "ssh-ed25519"
    QString fingerprint;  // "SHA256:" followed by the unpadded base64 hash
};

// Asked, on the tunnel's worker thread, whether to trust a host that is not yet known; the key
// is recorded in the known-hosts list only when it returns true. It may block while it asks the
// user; the start timeout does not run meanwhile.
using HostKeyVerifier = std::function<bool(const HostKeyInfo &key)>;
