#!/usr/bin/python3
"""Stand-in for the Kelmond service of a controller, for tests and demos.

Serves the service's XML-RPC interface on loopback TCP and/or a Unix stream socket,
with system.listMethods, system.multicall and faults. A second XML-RPC interface on the
path /emulator lets a test steer it: version text, access level, method list, PLC exit
code, slow answers, dropped connections, garbage answers and faults.

Standard library only; run it with /usr/bin/python3.

    kelmond_emulator.py --tcp 127.0.0.1:0 --unix /tmp/x.sock [--state-dir DIR]

Once listening it prints one line "READY tcp=<port> unix=<path>" on standard output.
"""

import argparse
import os
import signal
import socket
import socketserver
import sys
import tempfile
import threading
import time
import xmlrpc.client
from xmlrpc.server import SimpleXMLRPCDispatcher, SimpleXMLRPCRequestHandler

CONTROL_PATH = "/emulator"
PROCESS_IMAGE_SIZE = 4096

# Misbehaviours a test can ask for; each applies to the next N service requests.
MISBEHAVIOURS = (
    "nonxml",      # 200 with a body that is not XML
    "html",        # 200 with an HTML error page
    "http_error",  # 500 with an HTML error page
    "truncated",   # a correct answer cut off in the middle, then the connection closes
    "huge",        # an answer that never ends (announced as 2 GiB)
    "close",       # the connection closes without an answer
    "wrongtypes",  # a well-formed answer whose value has the wrong type
    "fault",       # an XML-RPC fault
)


class PlcProgram:
    """The simulated control program: its exit code follows start and stop."""

    RUNNING = -1

    def __init__(self, exitcode):
        self.exitcode = exitcode

    def start(self):
        self.exitcode = self.RUNNING
        return 0

    def stop(self):
        if self.exitcode == self.RUNNING:
            self.exitcode = -15
        return self.exitcode


class Kelmond:
    """The service's methods. Each method carries the access level it needs."""

    LEVELS = {
        "version": 0,
        "xmlmodus": 0,
        "plcexitcode": 0,
        "plcstart": 1,
        "plcstop": 1,
        "psstart": 1,
        "psstop": 1,
        "get_procimg": 2,
        "get_filelist": 2,
        "resetkavrin": 3,
    }

    def __init__(self, args):
        self.lock = threading.Lock()
        self.version_text = args.version
        self.mode = args.xmlmodus
        self.method_list = None  # None: all methods the access level allows
        self.plc = PlcProgram(args.exitcode)
        self.ps_running = False
        self.state_dir = args.state_dir
        self.calls = []
        self.delay = 0.0
        self.misbehaviour = None
        self.misbehaviour_count = 0

    # ---- service methods
    def version(self):
        return self.version_text

    def xmlmodus(self):
        return self.mode

    def plcexitcode(self):
        return self.plc.exitcode

    def plcstart(self):
        return self.plc.start()

    def plcstop(self):
        return self.plc.stop()

    def psstart(self):
        self.ps_running = True
        return True

    def psstop(self):
        self.ps_running = False
        return True

    def get_procimg(self):
        path = os.path.join(self.state_dir, "procimg")
        if not os.path.exists(path):
            with open(path, "wb") as f:
                f.write(bytes(i % 256 for i in range(PROCESS_IMAGE_SIZE)))
        with open(path, "rb") as f:
            return f.read()

    def resetkavrin(self):
        """Reloads the hardware configuration; 0 when done."""
        return 0

    def get_filelist(self):
        """Files of the program directory ("program" in the state folder), relative, with "/"."""
        root = os.path.join(self.state_dir, "program")
        names = []
        for folder, dirs, files in os.walk(root):
            dirs.sort()
            for name in sorted(files):
                names.append(os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/"))
        return names

    # ---- dispatch
    def list_methods(self):
        allowed = sorted(n for n, level in self.LEVELS.items() if level <= self.mode)
        names = allowed if self.method_list is None else list(self.method_list)
        return names + ["system.listMethods", "system.methodHelp", "system.methodSignature", "system.multicall"]

    def _dispatch(self, method, params):
        with self.lock:
            self.calls.append(method)
        if self.delay:
            time.sleep(self.delay)
        if method not in self.list_methods():
            raise Exception('method "%s" is not supported' % method)
        with self.lock:
            result = getattr(self, method)(*params)
            if self.misbehaviour == "wrongtypes":
                result = wrong_type(result)
        return result

    def take_misbehaviour(self):
        with self.lock:
            kind = self.misbehaviour
            if kind is None or kind == "wrongtypes":
                return None
            self.misbehaviour_count -= 1
            if self.misbehaviour_count == 0:
                self.misbehaviour = None
            return kind

    def end_wrongtypes_request(self):
        with self.lock:
            if self.misbehaviour == "wrongtypes":
                self.misbehaviour_count -= 1
                if self.misbehaviour_count == 0:
                    self.misbehaviour = None


def wrong_type(value):
    if isinstance(value, str):
        return 42
    if isinstance(value, (list, tuple, dict)):
        return "garbage"
    return "garbage"


class Control:
    """Methods on /emulator that steer the emulator."""

    def __init__(self, kelmond, shutdown):
        self.k = kelmond
        self._shutdown = shutdown

    def ping(self):
        return True

    def set_version(self, text):
        self.k.version_text = text
        return True

    def set_xmlmodus(self, level):
        self.k.mode = level
        return True

    def set_methods(self, names):
        """A list of method names, or an empty text for the full list of the access level."""
        self.k.method_list = list(names) if names != "" else None
        return True

    def set_exitcode(self, code):
        self.k.plc.exitcode = code
        return True

    def set_delay(self, seconds):
        self.k.delay = float(seconds)
        return True

    def misbehave(self, kind, count):
        """The next `count` service requests misbehave as `kind`; count -1: until told otherwise."""
        if kind not in MISBEHAVIOURS and kind != "":
            raise ValueError("unknown misbehaviour %r" % kind)
        with self.k.lock:
            self.k.misbehaviour = kind or None
            self.k.misbehaviour_count = count
        return True

    def calls(self):
        with self.k.lock:
            return list(self.k.calls)

    def clear_calls(self):
        with self.k.lock:
            self.k.calls.clear()
        return True

    def state(self):
        return {"exitcode": self.k.plc.exitcode, "ps_running": self.k.ps_running}

    def shutdown(self):
        threading.Thread(target=self._shutdown, daemon=True).start()
        return True


def make_dispatchers(kelmond, control):
    service = SimpleXMLRPCDispatcher(allow_none=False, encoding=None, use_builtin_types=True)
    service.register_instance(kelmond)
    service.register_introspection_functions()
    service.register_function(kelmond.list_methods, "system.listMethods")
    service.register_multicall_functions()
    ctl = SimpleXMLRPCDispatcher(allow_none=True, encoding=None, use_builtin_types=True)
    ctl.register_instance(control)
    return service, ctl


class Handler(SimpleXMLRPCRequestHandler):
    protocol_version = "HTTP/1.1"
    rpc_paths = ("/", "/RPC2", CONTROL_PATH)

    def log_message(self, fmt, *args):
        pass

    def address_string(self):
        return "local"

    def do_POST(self):
        if self.path == CONTROL_PATH:
            return super().do_POST()
        kelmond = self.server.kelmond
        kind = kelmond.take_misbehaviour()
        if kind is None:
            super().do_POST()
            kelmond.end_wrongtypes_request()
            return
        self.read_body()
        getattr(self, "answer_" + kind)()

    def read_body(self):
        length = int(self.headers.get("content-length", 0))
        return self.rfile.read(length)

    def send_body(self, status, content_type, body, length=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def answer_nonxml(self):
        self.send_body(200, "text/xml", b"this is not XML at all {\x00\x01")

    def answer_html(self):
        self.send_body(200, "text/html", b"<html><head><title>Error</title></head><body><h1>Bad gateway</h1></body></html>")

    def answer_http_error(self):
        self.send_body(500, "text/html", b"<html><body><h1>500 Internal Server Error</h1></body></html>")

    def answer_truncated(self):
        body = xmlrpc.client.dumps(("a fairly long answer " * 20,), methodresponse=True).encode()
        self.send_body(200, "text/xml", body[: len(body) // 2], length=len(body))
        self.close_connection = True
        self.connection.shutdown(socket.SHUT_RDWR)

    def answer_huge(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/xml")
        self.send_header("Content-Length", str(2 ** 31))
        self.end_headers()
        chunk = b"<methodResponse>" + b" " * 65520
        try:
            for _ in range(2 ** 31 // len(chunk)):
                self.wfile.write(chunk)
        except OSError:
            pass
        self.close_connection = True

    def answer_close(self):
        self.close_connection = True
        self.connection.shutdown(socket.SHUT_RDWR)

    def answer_fault(self):
        body = xmlrpc.client.dumps(xmlrpc.client.Fault(1, "Emulated fault"), methodresponse=True).encode()
        self.send_body(200, "text/xml", body)


class UnixHandler(Handler):
    # TCP_NODELAY does not exist on Unix sockets
    disable_nagle_algorithm = False


class TcpHandler(Handler):
    disable_nagle_algorithm = True


class ServerMixin:
    daemon_threads = True
    logRequests = False

    def setup_dispatch(self, kelmond, service, control):
        self.kelmond = kelmond
        self.service = service
        self.control = control

    def _marshaled_dispatch(self, data, dispatch_method=None, path=None):
        dispatcher = self.control if path == CONTROL_PATH else self.service
        return dispatcher._marshaled_dispatch(data, dispatch_method, path)

    def handle_error(self, request, client_address):
        # Clients that time out or go away are part of the tests; stay quiet about them.
        pass


class TcpServer(ServerMixin, socketserver.ThreadingMixIn, socketserver.TCPServer):
    allow_reuse_address = True


class UnixServer(ServerMixin, socketserver.ThreadingMixIn, socketserver.UnixStreamServer):
    pass


def watch_parent(parent, stop):
    """Ends the emulator when the process that started it is gone (a crashed test)."""
    while not stop.wait(0.5):
        if os.getppid() != parent:
            stop.set()


def parse_args(argv):
    p = argparse.ArgumentParser(description="Kelmond service emulator")
    p.add_argument("--tcp", help="HOST:PORT to listen on (port 0: any free port)")
    p.add_argument("--unix", help="path of a Unix stream socket to listen on")
    p.add_argument("--state-dir", help="folder for the emulator's files (default: a temporary folder)")
    p.add_argument("--version", default="1.4.2", help="version text")
    p.add_argument("--xmlmodus", type=int, default=4, help="access level granted to clients")
    p.add_argument("--exitcode", type=int, default=0, help="initial exit code of the PLC program")
    p.add_argument("--demo", action="store_true", help="a realistic running controller")
    p.add_argument("--exit-with-parent", action="store_true", help="end when the parent process ends")
    args = p.parse_args(argv)
    if not args.tcp and not args.unix:
        p.error("give --tcp, --unix or both")
    if args.demo:
        args.exitcode = PlcProgram.RUNNING
    return args


def main(argv):
    args = parse_args(argv)
    temp = None
    if not args.state_dir:
        temp = tempfile.TemporaryDirectory(prefix="kelmond-emulator-")
        args.state_dir = temp.name
    os.makedirs(args.state_dir, exist_ok=True)

    kelmond = Kelmond(args)
    servers = []
    stop = threading.Event()
    control = Control(kelmond, stop.set)
    service, ctl = make_dispatchers(kelmond, control)

    tcp_port = 0
    if args.tcp:
        host, _, port = args.tcp.rpartition(":")
        server = TcpServer((host or "127.0.0.1", int(port)), TcpHandler)
        server.setup_dispatch(kelmond, service, ctl)
        tcp_port = server.server_address[1]
        servers.append(server)
    if args.unix:
        if os.path.exists(args.unix):
            os.unlink(args.unix)
        server = UnixServer(args.unix, UnixHandler)
        server.setup_dispatch(kelmond, service, ctl)
        servers.append(server)

    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()

    if args.exit_with_parent:
        threading.Thread(target=watch_parent, args=(os.getppid(), stop), daemon=True).start()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    print("READY tcp=%d unix=%s" % (tcp_port, args.unix or ""), flush=True)
    stop.wait()
    for server in servers:
        server.shutdown()
        server.server_close()
    if args.unix and os.path.exists(args.unix):
        os.unlink(args.unix)
    if temp:
        temp.cleanup()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
