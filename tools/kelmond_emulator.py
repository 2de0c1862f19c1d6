#!/usr/bin/python3
"""Stand-in for the Kelmond service of a controller, for tests and demos.

Serves the service's XML-RPC interface on loopback TCP and/or a Unix stream socket,
with system.listMethods, system.multicall and faults. A second XML-RPC interface on the
path /emulator lets a test steer it: version text, access level, method list, PLC exit
code, slow answers, dropped connections, garbage answers and faults, and the watch-mode data
(pickle protocol and entry size of the IO descriptions, descriptions of its own, image bytes).

Standard library only; run it with /usr/bin/python3.

    kelmond_emulator.py --tcp 127.0.0.1:0 --unix /tmp/x.sock [--state-dir DIR]

Once listening it prints one line "READY tcp=<port> unix=<path>" on standard output.

With --count N it serves N controllers in one process, each on a port of its own with a state of
its own (program, access level, files, misbehaviour): --tcp HOST:0 gives each a free port,
--tcp HOST:P the ports P to P+N-1, and --unix takes a path with "{n}" for the controller's
number. The READY line then lists the ports and paths, comma-separated, in controller order:
"READY tcp=<port>,<port>,... unix=<path>,<path>,...". --misbehave N=KIND (repeatable) makes
controller N misbehave as KIND on every request from the start, for fleets with hostile members.

With --procimg HOST:PORT it also serves its process image over the network protocol of the
controller's image server (tools/procimg_server.py's handler on the emulator's own image, the
same bytes ps_values answers), and the READY line ends with " procimg=<port>".
"""

import argparse
import ast
import hashlib
import math
import os
import pickle
import selectors
import signal
import socket
import socketserver
import sys
import tempfile
import threading
import time
import xmlrpc.client
from xmlrpc.server import SimpleXMLRPCDispatcher, SimpleXMLRPCRequestHandler

# Each area's methods live in a module of their own, mixed into Kelmond and Control.
from emulator_admin import CONFIG_CASES, AdminControl, AdminService
from emulator_mqtt import MqttPublisher
from emulator_transfer import TransferControl, TransferService
import procimg_server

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
    "drip",        # a correct answer whose body arrives one byte a second
    "hang",        # reads the request and never answers, until the client gives up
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


class Io:
    """One IO of the emulated process image."""

    def __init__(self, name, kind, length, address, bit=-1, byteorder="little", signed=False,
                 wordorder="ignored", calls=(), description=""):
        self.name = name
        self.kind = kind  # "in" or "out"
        self.length = length
        self.address = address
        self.bit = bit
        self.byteorder = byteorder
        self.signed = signed
        self.wordorder = wordorder
        self.calls = list(calls)
        self.description = description or name

    def entry(self, members, container):
        e = [self.name, self.length, self.address, self.description, self.bit, self.byteorder, self.signed]
        if members >= 8:
            e.append(self.wordorder)
        if members >= 9:
            e.append(list(self.calls))
        return tuple(e) if container == "tuple" else e


def make_devices(generation):
    """Devices of a small controller: (position, name, IOs). An odd generation is the layout after
    a driver reset: one analogue input of the same length changed its sign."""
    core = [
        Io("core_status", "in", 1, 0),
        Io("core_io_cycle", "in", 2, 1),
        Io("core_temperature", "in", 1, 3, signed=True),
        Io("core_frequency", "in", 2, 4),
        Io("core_led", "out", 2, 6),
    ]
    dio = [Io("I_%d" % (i + 1), "in", 1, 11 + i // 8, bit=i % 8) for i in range(14)]
    dio.append(Io("Counter_1", "in", 4, 13, calls=["di_reset"]))
    dio += [Io("O_%d" % (i + 1), "out", 1, 17 + i // 8, bit=i % 8) for i in range(14)]
    dio.append(Io("PWM_1", "out", 1, 19))
    aio = [
        Io("InputValue_1", "in", 2, 20, signed=True),
        Io("InputValue_2", "in", 2, 22, signed=generation % 2 == 0),
        Io("RTDValue_1", "in", 4, 24, signed=True),
        Io("OutputValue_1", "out", 2, 28),
        Io("OutputValue_2", "out", 2, 30),
    ]
    relay = [
        Io("ro_status", "in", 1, 32),
        Io("RelayOutput", "out", 1, 33, calls=["ro_get_switching_cycles"]),
    ]
    gateway = [
        Io("gw_name", "in", 8, 40),
        Io("gw_word", "in", 4, 48, wordorder="big"),
        Io("gw_serial", "in", 8, 52),
        Io("gw_text_out", "out", 8, 60),
        Io("gw_long_out", "out", 4, 68, byteorder="big", signed=True),
        Io("gw_relay", "out", 1, 72, bit=0, calls=["ro_get_switching_cycles"]),
    ]
    return [(0, "core", core), (31, "dio_1", dio), (32, "aio_1", aio), (33, "ro_1", relay), (34, "gateway_1", gateway)]


def make_big_layout(count, ios):
    """`count` devices of `ios` IOs each, for load tests; raises ValueError when they do not fit
    into the process image."""
    devices = []
    address = 0
    for d in range(count):
        name = "big_%d" % d
        items = []
        for kind in ("in", "out"):
            n = ios // 2 if kind == "in" else ios - ios // 2
            bits = min(16, n)
            for b in range(bits):
                items.append(Io("%s_%s_bit%d" % (name, kind, b), kind, 1, address + b // 8, bit=b % 8))
            address += (bits + 7) // 8
            sizes = (1, 2, 1, 2, 1, 4, 8)
            for i in range(n - bits):
                length = sizes[i % len(sizes)]
                items.append(Io("%s_%s_%d" % (name, kind, i), kind, length, address, signed=i % 3 == 0))
                address += length
        devices.append((100 + d, name, items))
    if address > PROCESS_IMAGE_SIZE:
        raise ValueError("%d devices of %d IOs need %d bytes" % (count, ios, address))
    return devices


def initial_image():
    image = bytearray(PROCESS_IMAGE_SIZE)

    def put(address, data):
        image[address:address + len(data)] = data

    put(0, b"\x01")
    put(3, (42).to_bytes(1, "little", signed=True))
    put(4, (1000).to_bytes(2, "little"))
    put(11, b"\x05\x00")  # I_1 and I_3 on
    put(13, (1234).to_bytes(4, "little"))
    put(20, (-120).to_bytes(2, "little", signed=True))
    put(22, (2500).to_bytes(2, "little", signed=True))
    put(24, (215).to_bytes(4, "little", signed=True))
    put(40, b"ORVO-GW\x00")
    put(48, b"\x01\x00\x02\x00")
    put(52, (20231107).to_bytes(8, "little"))
    return image


class Kelmond(AdminService, TransferService):
    """The service's methods. Each method carries the access level it needs."""

    LEVELS = {
        "version": 0,
        "xmlmodus": 0,
        "plcexitcode": 0,
        "plcstart": 1,
        "plcstop": 1,
        "psstart": 1,
        "psstop": 1,
        "resetkavrin": 3,
        "ps_devices": 1,
        "ps_inps": 1,
        "ps_outs": 1,
        "ps_values": 1,
        "ps_switching_cycles": 1,
        "ps_setvalue": 3,
        "ps_reset_counter": 3,
        **AdminService.ADMIN_LEVELS,
        **TransferService.TRANSFER_LEVELS,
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
        # watch mode
        self.demo = args.demo
        self.generation = 0
        self.devices = make_devices(0)
        self.device_names = {}  # renamed devices, position -> name
        self.image = initial_image()
        self.reset_pending = False
        self.pickle_protocol = pickle.DEFAULT_PROTOCOL
        self.pickle_members = 9
        self.pickle_container = "list"
        self.descriptions = {}  # "inps"/"outs" -> bytes answered instead of the real description
        self.cycles = {}  # IO name -> switching cycles per relay
        self.started = time.monotonic()
        self.values_fault = False  # ps_values keeps answering a fault (a driver that stays faulted)
        self.refused = None  # ps_setvalue refuses these IO names ("*": all), with refusal_text
        self.refusal_text = ""
        self.init_admin(args)
        self.init_transfer(args)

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

    def resetkavrin(self):
        """Reloads the hardware configuration; 0 when done. The next image read answers a fault
        and one device changes its layout."""
        self.reset_pending = True
        self.generation += 1
        self.devices = make_devices(self.generation)
        return 0

    # ---- watch mode
    def _ios(self, kind):
        for position, _, ios in self.devices:
            for io in ios:
                if io.kind == kind:
                    yield position, io

    def _find_io(self, name):
        for position, _, ios in self.devices:
            for io in ios:
                if io.name == name:
                    return position, io
        return None, None

    def ps_devices(self):
        return [[position, self.device_names.get(position, name)] for position, name, _ in self.devices]

    def _description(self, which, kind):
        if which in self.descriptions:
            return self.descriptions[which]
        table = {}
        for position, name, ios in self.devices:
            table[position] = [io.entry(self.pickle_members, self.pickle_container) for io in ios if io.kind == kind]
        return pickle.dumps(table, protocol=self.pickle_protocol)

    def ps_inps(self):
        return self._description("inps", "in")

    def ps_outs(self):
        return self._description("outs", "out")

    def _move_inputs(self):
        t = time.monotonic() - self.started
        image = self.image
        image[1:3] = (int(t * 1000) % 65536).to_bytes(2, "little")
        image[3] = int(42 + 3 * math.sin(t / 5)) & 0xff
        image[11] = (1 << (int(t) % 8)) | (image[11] & 0x01)
        image[12] = int(t / 2) % 64
        image[13:17] = (1234 + int(t * 3)).to_bytes(4, "little")
        image[20:22] = int(2000 * math.sin(t)).to_bytes(2, "little", signed=True)
        image[22:24] = int(2500 + 500 * math.cos(t / 3)).to_bytes(2, "little", signed=True)
        image[24:28] = int(215 + 20 * math.sin(t / 7)).to_bytes(4, "little", signed=True)

    def ps_values(self):
        if self.values_fault:
            raise xmlrpc.client.Fault(1, "Kavrin driver is faulted, process image not available")
        if self.reset_pending:
            self.reset_pending = False
            raise xmlrpc.client.Fault(1, "Kavrin driver was reset, process image not available")
        if self.demo:
            self._move_inputs()
        return bytes(self.image)

    def ps_setvalue(self, position, name, value):
        if self.refused is not None and (self.refused == "*" or name in self.refused):
            return [position, name, False, self.refusal_text]
        found, io = self._find_io(name)
        if io is None or found != position:
            return [position, name, False, "IO '%s' does not exist on device %s" % (name, position)]
        if io.kind != "out":
            return [position, name, False, "can not write to input '%s'" % name]
        if io.bit >= 0:
            if not isinstance(value, bool):
                return [position, name, False, "value of bit output '%s' must be a boolean" % name]
            old = bool(self.image[io.address] >> io.bit & 1)
            if value:
                self.image[io.address] |= 1 << io.bit
            else:
                self.image[io.address] &= ~(1 << io.bit) & 0xff
            if value and not old:
                self._count_cycles(io, [0])
            return [position, name, True, ""]
        if not isinstance(value, (bytes, bytearray)):
            return [position, name, False, "value of output '%s' must be bytes" % name]
        if len(value) != io.length:
            return [position, name, False, "value of output '%s' needs %d bytes, got %d" % (name, io.length, len(value))]
        old = self.image[io.address:io.address + io.length]
        self.image[io.address:io.address + io.length] = value
        if "ro_get_switching_cycles" in io.calls:
            self._count_cycles(io, [b for b in range(4) if value[0] >> b & 1 and not old[0] >> b & 1])
        return [position, name, True, ""]

    def _count_cycles(self, io, relays):
        counts = self.cycles.setdefault(io.name, [0] * (1 if io.bit >= 0 else 4))
        for r in relays:
            counts[r] += 1

    def ps_switching_cycles(self, name):
        _, io = self._find_io(name)
        if io is None or "ro_get_switching_cycles" not in io.calls:
            raise Exception("IO '%s' has no switching cycle counter" % name)
        counts = self.cycles.get(name, [0] * (1 if io.bit >= 0 else 4))
        return counts[0] if len(counts) == 1 else list(counts)

    def ps_reset_counter(self, name):
        _, io = self._find_io(name)
        if io is None or "di_reset" not in io.calls:
            raise Exception("IO '%s' is no counter" % name)
        self.image[io.address:io.address + io.length] = bytes(io.length)
        return True

    # ---- dispatch
    # Offered only while the process-image server runs (after psstart), as the service does.
    PS_METHODS = ("ps_devices", "ps_inps", "ps_outs", "ps_values", "ps_setvalue", "ps_switching_cycles", "ps_reset_counter")

    def list_methods(self):
        allowed = sorted(n for n, level in self.LEVELS.items()
                         if level <= self.mode and (self.ps_running or n not in self.PS_METHODS))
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


class Control(AdminControl, TransferControl):
    """Methods on /emulator that steer the emulator."""

    def __init__(self, kelmond, shutdown):
        self.k = kelmond
        self._shutdown = shutdown

    def ping(self):
        return True

    def update_config(self, values):
        """Sets some keys of the configuration dictionary (the MQTT publisher follows at once)."""
        with self.k.lock:
            self.k.config.update(values)
        return True

    def mqtt_status(self):
        """The MQTT publisher's state: connected, published (messages), sets (outputs set)."""
        return self.k.mqtt.status() if self.k.mqtt else {"connected": False, "published": 0, "sets": 0}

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

    # ---- watch mode
    def set_pickle(self, protocol, members, container="list"):
        """Pickle protocol (0-5) of ps_inps/ps_outs, members per entry (7-9), "list" or "tuple"."""
        if not 0 <= protocol <= pickle.HIGHEST_PROTOCOL or members not in (7, 8, 9) or container not in ("list", "tuple"):
            raise ValueError("bad pickle settings")
        with self.k.lock:
            self.k.pickle_protocol = protocol
            self.k.pickle_members = members
            self.k.pickle_container = container
        return True

    def set_description(self, which, literal):
        """ps_inps ("inps") or ps_outs ("outs") answers this Python literal, pickled with the
        current protocol; an empty text restores the real description."""
        with self.k.lock:
            if literal == "":
                self.k.descriptions.pop(which, None)
            else:
                self.k.descriptions[which] = pickle.dumps(ast.literal_eval(literal), protocol=self.k.pickle_protocol)
        return True

    def set_description_bytes(self, which, data):
        """ps_inps or ps_outs answers these bytes as they are."""
        with self.k.lock:
            self.k.descriptions[which] = bytes(data)
        return True

    def set_image(self, address, data):
        with self.k.lock:
            self.k.image[address:address + len(data)] = bytes(data)
        return True

    def image(self):
        with self.k.lock:
            return bytes(self.k.image)

    def set_device_name(self, position, name):
        with self.k.lock:
            self.k.device_names[position] = name
        return True

    def set_values_fault(self, on):
        """ps_values answers a fault on every call while on, as a driver that stays faulted
        after a reset."""
        with self.k.lock:
            self.k.values_fault = bool(on)
        return True

    def refuse_writes(self, names, message):
        """ps_setvalue answers success false with `message` for these IO names, or for every IO
        when names is "*"; an empty list accepts writes again."""
        with self.k.lock:
            self.k.refused = "*" if names == "*" else (set(names) or None)
            self.k.refusal_text = message
        return True

    def set_big_layout(self, devices, ios):
        """Replaces the devices by `devices` generated ones of `ios` IOs each, half inputs and
        half outputs, of every kind (bits, 1, 2, 4 and 8 bytes), packed from address 0 on."""
        with self.k.lock:
            self.k.devices = make_big_layout(devices, ios)
            self.k.image = bytearray(PROCESS_IMAGE_SIZE)
        return True

    def calls(self):
        with self.k.lock:
            return list(self.k.calls)

    def clear_calls(self):
        with self.k.lock:
            self.k.calls.clear()
        return True

    def take_calls(self):
        """The calls so far, cleared in the same step, so that none arriving meanwhile is lost."""
        with self.k.lock:
            taken = list(self.k.calls)
            self.k.calls.clear()
        return taken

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

    def answer_drip(self):
        body = xmlrpc.client.dumps(("1.4.2",), methodresponse=True).encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/xml")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.flush()
        try:
            for i in range(len(body)):
                time.sleep(1)
                self.wfile.write(body[i:i + 1])
                self.wfile.flush()
        except OSError:
            self.close_connection = True

    def answer_hang(self):
        # Holds the connection open without a byte until the client closes it (or the emulator ends).
        self.connection.settimeout(1.0)
        while not self.server.stopping.is_set():
            try:
                if not self.connection.recv(4096):
                    break
            except socket.timeout:
                continue
            except OSError:
                break
        self.close_connection = True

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
    # Many controllers in one process accept in one loop (serve_all); the default of 5
    # waiting connections would refuse a fleet's clients that all connect at once.
    request_queue_size = 128

    def setup_dispatch(self, kelmond, service, control, stopping):
        self.kelmond = kelmond
        self.service = service
        self.control = control
        self.stopping = stopping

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


class EmulatorImage(procimg_server.State):
    """The Kavrin server's view of the emulator: the same image that ps_values answers and
    ps_setvalue writes, so that a client of the network protocol traces what the watch mode shows."""

    def __init__(self, kelmond):
        super().__init__(argparse.Namespace(
            log="", refuse_write=False, change_hash_after=0, drop_after=0, drop_connection=[], slow=0,
            slow_cmd=[], garbage=[], extra=[], half=[], idle_factor=4.0, lumexa="", replace_io=""))
        self.k = kelmond

    def lumexa_hash(self):
        # The configuration is the device list with its IO descriptions.
        with self.k.lock:
            described = repr((self.k.devices, sorted(self.k.descriptions.items()))).encode()
        return hashlib.md5(described).digest()

    def replace_hash(self):
        return procimg_server.UNREADABLE

    def device_offset(self, position):
        return None

    def read_file(self, path):
        return None

    def pread(self, pos, length):
        with self.k.lock:
            if self.k.demo:
                self.k._move_inputs()
            return bytes(self.k.image[pos:pos + length])

    def pwrite(self, pos, data):
        if pos + len(data) > PROCESS_IMAGE_SIZE:
            return False
        with self.k.lock:
            self.k.image[pos:pos + len(data)] = data
        return True


class ImageServer(socketserver.ThreadingMixIn, socketserver.TCPServer):
    allow_reuse_address = True
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass


def make_image_server(kelmond, address):
    server = ImageServer(address, procimg_server.Handler)
    server.state = EmulatorImage(kelmond)
    return server


def watch_parent(parent, stop):
    """Ends the emulator when the process that started it is gone (a crashed test)."""
    while not stop.wait(0.5):
        if os.getppid() != parent:
            stop.set()


def serve_all(servers, stop):
    """Accepts on every listening socket in one thread; each accepted connection gets a thread
    of its own (ThreadingMixIn), as with serve_forever, but without a polling thread per server."""
    with selectors.DefaultSelector() as selector:
        for server in servers:
            selector.register(server, selectors.EVENT_READ)
        while not stop.is_set():
            for key, _ in selector.select(0.5):
                key.fileobj._handle_request_noblock()


def misbehaviour_arg(text):
    number, _, kind = text.partition("=")
    if not number.isdigit() or kind not in MISBEHAVIOURS:
        raise argparse.ArgumentTypeError("expected N=KIND with KIND one of %s" % ", ".join(MISBEHAVIOURS))
    return int(number), kind


def parse_args(argv):
    p = argparse.ArgumentParser(description="Kelmond service emulator")
    p.add_argument("--tcp", help="HOST:PORT to listen on (port 0: any free port); with --count the first "
                                 "of COUNT consecutive ports")
    p.add_argument("--unix", help="path of a Unix stream socket to listen on; with --count it must hold "
                                  "{n}, the controller's number")
    p.add_argument("--count", type=int, default=1, help="number of controllers to serve, each with its own "
                                                        "port, socket and state (default 1)")
    p.add_argument("--misbehave", type=misbehaviour_arg, action="append", default=[], metavar="N=KIND",
                   help="controller N (from 0) misbehaves as KIND on every service request: %s"
                        % ", ".join(MISBEHAVIOURS))
    p.add_argument("--state-dir", help="folder for the emulator's files (default: a temporary folder)")
    p.add_argument("--version", default="1.4.2", help="version text")
    p.add_argument("--xmlmodus", type=int, default=4, help="access level granted to clients")
    p.add_argument("--exitcode", type=int, default=0, help="initial exit code of the PLC program")
    p.add_argument("--demo", action="store_true", help="a realistic running controller")
    p.add_argument("--config-case", choices=sorted(CONFIG_CASES),
                   help="a service configuration besides the default one: values outside the dialogs' ranges, "
                        "or both generations of the process-image server's keys")
    p.add_argument("--mqtt-cafile", help="CA certificates the MQTT publisher trusts with TLS (default: the system's)")
    p.add_argument("--exit-with-parent", action="store_true", help="end when the parent process ends")
    p.add_argument("--procimg", metavar="HOST:PORT",
                   help="also serve the process image over the network protocol of the Kavrin server "
                        "(port 0: any free port; with --count the first of COUNT consecutive ports)")
    args = p.parse_args(argv)
    if not args.tcp and not args.unix:
        p.error("give --tcp, --unix or both")
    if not 1 <= args.count <= 5000:
        p.error("--count must be between 1 and 5000")
    if args.count > 1 and args.unix and "{n}" not in args.unix:
        p.error("with --count, --unix needs {n} in its path")
    for number, _ in args.misbehave:
        if number >= args.count:
            p.error("--misbehave names controller %d of %d" % (number, args.count))
    if args.demo:
        args.exitcode = PlcProgram.RUNNING
    return args


class Controller:
    """One emulated controller: its service state and its listening sockets."""

    def __init__(self, args, number, state_dir, stopping, shutdown):
        own = argparse.Namespace(**vars(args))
        own.state_dir = state_dir
        os.makedirs(state_dir, exist_ok=True)
        self.kelmond = Kelmond(own)
        self.kelmond.mqtt = MqttPublisher(self.kelmond, args.mqtt_cafile)
        control = Control(self.kelmond, shutdown)
        service, ctl = make_dispatchers(self.kelmond, control)
        self.servers = []
        self.tcp_port = 0
        self.unix_path = ""
        if args.tcp:
            host, _, port = args.tcp.rpartition(":")
            port = int(port)
            server = TcpServer((host or "127.0.0.1", port + number if port else 0), TcpHandler)
            server.setup_dispatch(self.kelmond, service, ctl, stopping)
            self.tcp_port = server.server_address[1]
            self.servers.append(server)
        if args.unix:
            self.unix_path = args.unix.replace("{n}", str(number))
            if os.path.exists(self.unix_path):
                os.unlink(self.unix_path)
            server = UnixServer(self.unix_path, UnixHandler)
            server.setup_dispatch(self.kelmond, service, ctl, stopping)
            self.servers.append(server)
        self.procimg_port = 0
        if args.procimg:
            host, _, port = args.procimg.rpartition(":")
            port = int(port)
            server = make_image_server(self.kelmond, (host or "127.0.0.1", port + number if port else 0))
            self.procimg_port = server.server_address[1]
            self.servers.append(server)

    def misbehave_always(self, kind):
        self.kelmond.misbehaviour = kind
        self.kelmond.misbehaviour_count = -1

    def close(self):
        for server in self.servers:
            server.server_close()
        if self.unix_path and os.path.exists(self.unix_path):
            os.unlink(self.unix_path)


def main(argv):
    args = parse_args(argv)
    temp = None
    if not args.state_dir:
        temp = tempfile.TemporaryDirectory(prefix="kelmond-emulator-")
        args.state_dir = temp.name
    os.makedirs(args.state_dir, exist_ok=True)

    stop = threading.Event()
    controllers = []
    try:
        for number in range(args.count):
            # One controller keeps its files in the state folder itself, as before fleets existed.
            state_dir = args.state_dir if args.count == 1 else os.path.join(args.state_dir, "controller-%d" % number)
            controllers.append(Controller(args, number, state_dir, stop, stop.set))
    except OSError as e:
        for controller in controllers:
            controller.close()
        print("kelmond_emulator: cannot listen: %s" % e, file=sys.stderr)
        return 1
    for number, kind in args.misbehave:
        controllers[number].misbehave_always(kind)

    servers = [server for controller in controllers for server in controller.servers]
    threading.Thread(target=serve_all, args=(servers, stop), daemon=True).start()

    if args.exit_with_parent:
        threading.Thread(target=watch_parent, args=(os.getppid(), stop), daemon=True).start()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    ready = "READY tcp=%s unix=%s" % (",".join(str(c.tcp_port) for c in controllers),
                                      ",".join(c.unix_path for c in controllers))
    if args.procimg:
        ready += " procimg=%s" % ",".join(str(c.procimg_port) for c in controllers)
    print(ready, flush=True)
    stop.wait()
    for controller in controllers:
        controller.close()
    if temp:
        temp.cleanup()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
