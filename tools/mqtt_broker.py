#!/usr/bin/python3
"""A private Mosquitto broker on loopback for tests, benchmarks and the demo.

Makes its own folder with a configuration, a password file with one user, and a test CA with a
server certificate for 127.0.0.1 and "localhost" (openssl), then runs /usr/sbin/mosquitto with
two listeners: plain MQTT with password login and TLS with password login. Nothing of the
machine's own broker configuration is read.

    mqtt_broker.py [--port P] [--tls-port P] [--dir DIR] [--user U --password PW] [--anonymous]

Port 0 (the default) takes a free port. Once both listeners accept connections it prints
"READY port=<p> tls_port=<p> ca=<path> dir=<dir>". A later start with the same --dir and ports
reuses the certificates, so a client that trusts the CA trusts the restarted broker. SIGTERM
stops the broker; with --exit-with-parent it also ends when the parent process ends.
"""

import argparse
import os
import pwd
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

MOSQUITTO = "/usr/sbin/mosquitto"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run(args, **kw):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def make_certificates(folder, server_name):
    """A CA and a server certificate signed by it, for server_name and 127.0.0.1."""
    ca_key, ca = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.crt")
    key, csr, crt = (os.path.join(folder, n) for n in ("server.key", "server.csr", "server.crt"))
    if os.path.exists(crt):
        return ca, crt, key
    run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca,
         "-days", "30", "-subj", "/CN=Pellicon test CA"])
    run(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr,
         "-subj", "/CN=Pellicon test broker"])
    ext = os.path.join(folder, "server.ext")
    with open(ext, "w") as f:
        f.write("subjectAltName=%s\n" % server_name)
    run(["openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial",
         "-out", crt, "-days", "30", "-extfile", ext])
    return ca, crt, key


def wait_listening(port, deadline):
    while time.monotonic() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return True
        except OSError:
            time.sleep(0.05)
    return False


def main(argv):
    p = argparse.ArgumentParser(description="private Mosquitto broker on loopback")
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--tls-port", type=int, default=0)
    p.add_argument("--dir", help="folder for configuration, passwords and certificates (default: temporary)")
    p.add_argument("--user", default="pelli")
    p.add_argument("--password", default="Br0ker secret")
    p.add_argument("--anonymous", action="store_true", help="also allow clients without a login")
    p.add_argument("--server-name", default="DNS:localhost,IP:127.0.0.1",
                   help="subjectAltName of the server certificate")
    p.add_argument("--exit-with-parent", action="store_true")
    args = p.parse_args(argv)

    temp = None
    folder = args.dir
    if not folder:
        temp = tempfile.TemporaryDirectory(prefix="mqtt-broker-")
        folder = temp.name
    os.makedirs(folder, exist_ok=True)
    port = args.port or free_port()
    tls_port = args.tls_port or free_port()
    ca, crt, key = make_certificates(folder, args.server_name)
    passwords = os.path.join(folder, "passwd")
    if os.path.exists(passwords):
        os.unlink(passwords)
    run(["mosquitto_passwd", "-c", "-b", passwords, args.user, args.password])
    os.chmod(passwords, 0o600)
    conf = os.path.join(folder, "mosquitto.conf")
    with open(conf, "w") as f:
        # As root, Mosquitto would drop to its own user, who cannot read this folder.
        f.write("user %s\n" % pwd.getpwuid(os.getuid()).pw_name)
        f.write("per_listener_settings false\n"
                "allow_anonymous %s\n"
                "password_file %s\n"
                "persistence false\n"
                "log_dest stderr\n"
                "log_type error\n"
                "log_type warning\n"
                "max_queued_messages 100000\n"
                "listener %d 127.0.0.1\n"
                "listener %d 127.0.0.1\n"
                "cafile %s\ncertfile %s\nkeyfile %s\n"
                % ("true" if args.anonymous else "false", passwords, port, tls_port, ca, crt, key))
    broker = subprocess.Popen([MOSQUITTO, "-c", conf], stdin=subprocess.DEVNULL)
    deadline = time.monotonic() + 20
    if not (wait_listening(port, deadline) and wait_listening(tls_port, deadline)):
        broker.kill()
        print("mqtt_broker: the broker did not start", file=sys.stderr)
        return 1

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    parent = os.getppid()
    print("READY port=%d tls_port=%d ca=%s dir=%s" % (port, tls_port, ca, folder), flush=True)
    while not stop.wait(0.5):
        if broker.poll() is not None:
            break
        if args.exit_with_parent and os.getppid() != parent:
            break
    if broker.poll() is None:
        broker.terminate()
        try:
            broker.wait(5)
        except subprocess.TimeoutExpired:
            broker.kill()
    if temp:
        temp.cleanup()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
