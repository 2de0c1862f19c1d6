#!/usr/bin/python3
"""A private OpenSSH server on loopback, for interoperability tests and benchmarks.

Runs /usr/sbin/sshd in the foreground with a configuration, host key, client key and
authorized-keys list of its own in a folder, as the current user, on a free port of
127.0.0.1. Nothing of the machine's own SSH set-up is read or changed; only when run as
root does it create sshd's empty privilege-separation folder /run/sshd if it is missing.
Login is by public key only (a key made for the purpose), with TCP and Unix-socket
forwarding and remote commands allowed.

Needs Debian's openssh-server (not part of the project's package list, because installing
it starts the system's SSH daemon):

    apt-get install --no-install-recommends openssh-server

    private_sshd.py [--dir DIR] [--host-key-type ed25519] [--path-prefix DIR] [--exit-with-parent]

Once listening it prints one line on standard output:

    READY port=<port> user=<user> key=<client private key> fingerprint=<SHA256:...>

and runs until SIGTERM or SIGINT (or the end of its parent with --exit-with-parent).
Exit status 2: sshd is not installed.
"""

import argparse
import os
import pwd
import signal
import socket
import subprocess
import sys
import tempfile
import time

SSHD = "/usr/sbin/sshd"
SSH_KEYGEN = "/usr/bin/ssh-keygen"
START_WAIT_S = 15
PORT_ATTEMPTS = 5

CONFIG = """\
Port {port}
ListenAddress 127.0.0.1
AddressFamily inet
HostKey {dir}/ssh_host_key
PidFile {dir}/sshd.pid
AuthorizedKeysFile {dir}/authorized_keys
UsePAM no
StrictModes no
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
AuthenticationMethods publickey
PermitRootLogin prohibit-password
AllowUsers {user}
AllowTcpForwarding yes
AllowStreamLocalForwarding yes
PermitOpen any
X11Forwarding no
AllowAgentForwarding no
PermitTTY no
UseDNS no
MaxSessions 64
MaxStartups 64
LogLevel INFO
{setenv}"""


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def keygen(path, key_type):
    if not os.path.exists(path):
        subprocess.run([SSH_KEYGEN, "-q", "-t", key_type, "-N", "", "-C", "pellicon-test", "-f", path],
                       check=True, stdin=subprocess.DEVNULL)


def fingerprint(public_key_path):
    out = subprocess.run([SSH_KEYGEN, "-l", "-E", "sha256", "-f", public_key_path],
                         check=True, capture_output=True, text=True).stdout
    return out.split()[1]


def prepare(folder, key_type, path_prefix):
    user = pwd.getpwuid(os.getuid()).pw_name
    keygen(os.path.join(folder, "ssh_host_key"), key_type)
    keygen(os.path.join(folder, "id_client"), "ed25519")
    with open(os.path.join(folder, "id_client.pub")) as pub, \
            open(os.path.join(folder, "authorized_keys"), "w") as authorized:
        authorized.write(pub.read())
    if os.getuid() == 0 and not os.path.isdir("/run/sshd"):
        # sshd running as root insists on its (empty) privilege-separation folder.
        os.makedirs("/run/sshd", mode=0o755, exist_ok=True)
    setenv = ""
    if path_prefix:
        setenv = "SetEnv PATH=%s:/usr/local/bin:/usr/bin:/bin\n" % path_prefix
    return user, setenv


def start(folder, user, setenv):
    """Starts sshd on a free port; returns (process, port)."""
    log_path = os.path.join(folder, "sshd.log")
    for _ in range(PORT_ATTEMPTS):
        port = free_port()
        config = os.path.join(folder, "sshd_config")
        with open(config, "w") as f:
            f.write(CONFIG.format(port=port, dir=folder, user=user, setenv=setenv))
        open(log_path, "w").close()
        process = subprocess.Popen([SSHD, "-f", config, "-D", "-E", log_path], stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + START_WAIT_S
        while time.monotonic() < deadline:
            with open(log_path) as log:
                text = log.read()
            if "Server listening on" in text:
                return process, port
            if process.poll() is not None:
                break
            time.sleep(0.02)
        if process.poll() is None:
            process.kill()
        process.wait()
        if "Address already in use" not in text:
            sys.stderr.write("sshd did not start:\n" + text)
            return None, 0
    sys.stderr.write("sshd found no free port\n")
    return None, 0


def main(argv):
    p = argparse.ArgumentParser(description="private OpenSSH server for tests")
    p.add_argument("--dir", help="folder for configuration and keys (kept; default: temporary)")
    p.add_argument("--host-key-type", default="ed25519", help="type of a new host key")
    p.add_argument("--path-prefix", help="folder put first on PATH of remote commands")
    p.add_argument("--exit-with-parent", action="store_true", help="end when the parent process ends")
    args = p.parse_args(argv)
    if not os.access(SSHD, os.X_OK):
        sys.stderr.write("%s is not installed (apt-get install openssh-server)\n" % SSHD)
        return 2

    temp = None
    folder = args.dir
    if not folder:
        temp = tempfile.TemporaryDirectory(prefix="private-sshd-")
        folder = temp.name
    folder = os.path.abspath(folder)
    os.makedirs(folder, exist_ok=True)
    user, setenv = prepare(folder, args.host_key_type, args.path_prefix)
    process, port = start(folder, user, setenv)
    if not process:
        return 1

    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    signal.signal(signal.SIGINT, lambda *_: stop.append(1))
    parent = os.getppid()
    print("READY port=%d user=%s key=%s fingerprint=%s" % (
        port, user, os.path.join(folder, "id_client"), fingerprint(os.path.join(folder, "ssh_host_key.pub"))),
        flush=True)
    try:
        while not stop and process.poll() is None:
            if args.exit_with_parent and os.getppid() != parent:
                break
            time.sleep(0.2)
    finally:
        if process.poll() is None:
            # The listening daemon ends here; each connection's own sshd process ends when its
            # client goes.
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        if temp:
            temp.cleanup()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
