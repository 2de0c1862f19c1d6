#!/usr/bin/python3
"""A real SSH server on loopback, for tests of the SSH tunnel.

Password authentication for one user (and, optionally, public-key authentication),
direct-tcpip and streamlocal forwarding, and remote commands run through a shell with
their standard input, output, error and exit status. It announces itself as OpenSSH,
as the controllers' sshd does, so that clients offer streamlocal forwarding.

Needs Debian's python3-asyncssh; run it with /usr/bin/python3.

    ssh_test_server.py --user U --password P [--port 0] [--key-dir DIR] [--key-type T]
    ssh_test_server.py --stall                 # accepts TCP, never answers the handshake
    ssh_test_server.py --make-key PATH [--passphrase X] [--key-type T]

Once listening it prints one line "READY port=<port> fingerprint=<SHA256:...>" on
standard output. Lines on standard input steer it:

    drop     closes every open SSH connection; answers "DROPPED <count>"
"""

import argparse
import asyncio
import os
import signal
import sys
import tempfile
import threading
import warnings

# The cryptography package warns about ciphers that asyncssh still registers.
warnings.filterwarnings("ignore")

import asyncssh  # noqa: E402

SERVER_VERSION = "OpenSSH_9.2"
CHUNK = 65536


class Server(asyncssh.SSHServer):
    def __init__(self, state):
        self.state = state
        self.conn = None

    def connection_made(self, conn):
        self.conn = conn
        self.state.conns.add(conn)

    def connection_lost(self, exc):
        self.state.conns.discard(self.conn)

    def begin_auth(self, username):
        # Public keys count for the configured user only.
        if username == self.state.user and self.state.authorized_keys:
            self.conn.set_authorized_keys(self.state.authorized_keys)
        return True

    def password_auth_supported(self):
        return True

    def validate_password(self, username, password):
        return username == self.state.user and password == self.state.password

    def connection_requested(self, dest_host, dest_port, orig_host, orig_port):
        # False makes asyncssh refuse the channel as administratively prohibited.
        return dest_port not in self.state.forbidden_ports

    def unix_connection_requested(self, dest_path):
        return True


class State:
    def __init__(self, args):
        self.user = args.user
        self.password = args.password
        self.authorized_keys = args.authorized_keys
        self.forbidden_ports = set(args.forbid_port)
        self.conns = set()


async def pump(reader, write, drain):
    while True:
        data = await reader.read(CHUNK)
        if not data:
            return
        write(data)
        await drain()


# (from, to) pairs applied to each command's text, so that tests can stand in files and
# programs of a controller (e.g. its service configuration) without touching this machine's.
REWRITES = []


def rewritten(command):
    for old, new in REWRITES:
        command = command.replace(old, new)
    return command


async def run_command(process):
    """Runs the requested command in a shell, with its standard streams on the channel."""
    if not process.command:
        process.stderr.write(b"only commands are supported\n")
        process.exit(1)
        return
    proc = await asyncio.create_subprocess_shell(
        rewritten(process.command),
        stdin=asyncio.subprocess.PIPE,
        stdout=asyncio.subprocess.PIPE,
        stderr=asyncio.subprocess.PIPE,
        start_new_session=True,
    )

    async def feed_stdin():
        try:
            await pump(process.stdin, proc.stdin.write, proc.stdin.drain)
        except (BrokenPipeError, ConnectionResetError, asyncssh.Error):
            pass
        finally:
            try:
                proc.stdin.close()
            except (BrokenPipeError, ConnectionResetError):
                pass

    feeder = asyncio.ensure_future(feed_stdin())
    try:
        await asyncio.gather(
            pump(proc.stdout, process.stdout.write, process.stdout.drain),
            pump(proc.stderr, process.stderr.write, process.stderr.drain),
        )
        status = await proc.wait()
    except (asyncssh.Error, ConnectionError, asyncio.CancelledError):
        # The client went away: the command goes too.
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        await proc.wait()
        raise
    finally:
        feeder.cancel()
    process.exit(status if status >= 0 else 128 - status)


def load_or_make_host_key(key_dir, key_type):
    path = os.path.join(key_dir, "ssh_host_key")
    if os.path.exists(path):
        key = asyncssh.read_private_key(path)
    else:
        key = asyncssh.generate_private_key(key_type)
        key.write_private_key(path)
        key.write_public_key(path + ".pub")
    return key


def read_commands(loop, state, out):
    """Runs on a thread of its own: standard input may be a file or a terminal, which the
    event loop cannot watch."""

    def drop():
        conns = list(state.conns)
        for conn in conns:
            conn.abort()
        out("DROPPED %d" % len(conns))

    for line in sys.stdin:
        if line.strip() == "drop":
            loop.call_soon_threadsafe(drop)


async def watch_parent(parent):
    """Ends the server when the process that started it is gone (a crashed test)."""
    while os.getppid() == parent:
        await asyncio.sleep(0.5)


async def stall(reader, writer):
    # Holds the connection open and never sends the SSH version line.
    await reader.read()
    writer.close()


async def serve(args):
    def out(text):
        print(text, flush=True)

    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    loop.add_signal_handler(signal.SIGTERM, stop.set)
    loop.add_signal_handler(signal.SIGINT, stop.set)

    temp = None
    if args.stall:
        server = await asyncio.start_server(stall, "127.0.0.1", args.port)
        port = server.sockets[0].getsockname()[1]
        fingerprint = ""
        state = State(args)
    else:
        key_dir = args.key_dir
        if not key_dir:
            temp = tempfile.TemporaryDirectory(prefix="ssh-test-server-")
            key_dir = temp.name
        os.makedirs(key_dir, exist_ok=True)
        host_key = load_or_make_host_key(key_dir, args.key_type)
        state = State(args)
        server = await asyncssh.create_server(
            lambda: Server(state),
            "127.0.0.1",
            args.port,
            server_host_keys=[host_key],
            server_version=SERVER_VERSION,
            process_factory=run_command,
            encoding=None,
            allow_scp=False,
            agent_forwarding=False,
            x11_forwarding=False,
            reuse_address=True,
        )
        port = server.sockets[0].getsockname()[1]
        fingerprint = host_key.get_fingerprint("sha256")

    threading.Thread(target=read_commands, args=(loop, state, out), daemon=True).start()
    tasks = []
    if args.exit_with_parent:
        watcher = asyncio.ensure_future(watch_parent(os.getppid()))
        watcher.add_done_callback(lambda _: stop.set())
        tasks.append(watcher)
    out("READY port=%d fingerprint=%s" % (port, fingerprint))
    await stop.wait()
    for task in tasks:
        task.cancel()
    server.close()
    for conn in list(state.conns):
        conn.abort()
    if temp:
        temp.cleanup()


def make_key(args):
    key = asyncssh.generate_private_key(args.key_type)
    if args.passphrase:
        key.write_private_key(args.make_key, passphrase=args.passphrase)
    else:
        key.write_private_key(args.make_key)
    key.write_public_key(args.make_key + ".pub")
    print(key.get_fingerprint("sha256"), flush=True)


def parse_args(argv):
    p = argparse.ArgumentParser(description="SSH server for tests")
    p.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (0: any free port)")
    p.add_argument("--user", default="pelli", help="the one user that may log in")
    p.add_argument("--password", default="", help="that user's password")
    p.add_argument("--authorized-keys", help="authorized_keys file for public-key login")
    p.add_argument("--key-dir", help="folder of the host key (created when missing; default: temporary)")
    p.add_argument("--key-type", default="ssh-ed25519", help="algorithm of a new host key")
    p.add_argument("--stall", action="store_true", help="accept TCP connections but never answer")
    p.add_argument("--exit-with-parent", action="store_true", help="end when the parent process ends")
    p.add_argument("--rewrite", action="append", default=[], metavar="FROM=TO",
                   help="replace FROM by TO in every command before running it (repeatable)")
    p.add_argument("--forbid-port", type=int, action="append", default=[], metavar="PORT",
                   help="refuse forwarding to this TCP port, as a server configured to forbid it would (repeatable)")
    p.add_argument("--make-key", metavar="PATH", help="only write a new key pair to PATH and PATH.pub")
    p.add_argument("--passphrase", help="passphrase of the key that --make-key writes")
    return p.parse_args(argv)


def main(argv):
    args = parse_args(argv)
    if args.make_key:
        make_key(args)
        return 0
    REWRITES.extend(tuple(rule.split("=", 1)) for rule in args.rewrite if "=" in rule)
    asyncio.run(serve(args))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
