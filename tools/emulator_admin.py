"""Service administration of the Kelmond emulator: the service configuration dictionary, the
status of the service's servers and the two log files.

Mixed into the emulator's service (AdminService) and its steering interface (AdminControl).
Standard library only.
"""

import os
import threading
import time
import xmlrpc.client

# The configuration a fresh service reports (new key names).
DEFAULT_CONFIG = {
    "autostart": 0,
    "autoreload": 1,
    "autoreloaddelay": 5,
    "zeroonexit": 0,
    "zeroonerror": 0,
    "replace_ios": "",
    "reset_driver_action": 2,
    "plcserver": 0,
    "plcserveracl": "",
    "mqtt": 0,
    "mqttbasetopic": "orvo0000/data",
    "mqttsendinterval": 10,
    "mqttsend_on_event": 1,
    "mqttwrite_outputs": 0,
    "mqttbroker_address": "broker.example.test",
    "mqttport": 8883,
    "mqtttls_set": 1,
    "mqttusername": "orvo",
    "mqttpassword": "broker-secret",
    "mqttclient_id": "orvo0000",
    "xmlrpc": 1,
    "xmlrpcacl": "127.0.0.1,4",
    "plcprogram": "program.py",
    "plcarguments": "",
    "plcworkdir_set_uid": 0,
    "plcprogram_watchdog": 0,
}

# Old services call the process-image server "plcslave".
OLD_NAMES = (("plcserver", "plcslave"), ("plcserveracl", "plcslaveacl"))

# Configurations a client may meet besides the default one, by name.
CONFIG_CASES = {
    # Values that the options and MQTT dialogs' widgets cannot show: a delay above the spin
    # box's 120 s, a driver-reset action outside 0-2, flags that are neither 0 nor 1, an MQTT
    # send interval above 6 hours and a port outside 1-65535.
    "out_of_range": {
        "autostart": 2,
        "autoreload": -1,
        "autoreloaddelay": 300,
        "zeroonexit": 7,
        "reset_driver_action": 5,
        "mqtt": 3,
        "mqttsendinterval": 50000,
        "mqttsend_on_event": 2,
        "mqttport": 0,
    },
    # Both generations of the process-image server's keys, as an old service holds them after
    # a newer client wrote its whole configuration.
    "both_names": {
        "plcslave": 1,
        "plcslaveacl": "10.0.0.*,1",
        "plcserver": 0,
        "plcserveracl": "192.168.0.*,0",
    },
}

# One-byte answers of the log methods.
LOG_UNREADABLE = b"\x16"
LOG_ROTATED = b"\x19"
# A misbehaving service answers up to this much, whatever was asked for.
OVERSIZE_ANSWER = 16 * 1024 * 1024

LOG_FILES = {"app": "app.log", "daemon": "kelmond.log"}


def not_supported(method):
    # The same fault the dispatcher gives for a method the service does not offer.
    return Exception('method "%s" is not supported' % method)


class LogFile:
    """One log file of the service, read in blocks from a real file."""

    def __init__(self, path):
        self.path = path
        self.unreadable = False
        self.rotation_pending = False
        self.oversize = False
        with open(path, "ab"):
            pass

    def append(self, data):
        with open(self.path, "ab") as f:
            f.write(data)

    def rotate(self):
        os.replace(self.path, self.path + ".1")
        with open(self.path, "wb"):
            pass
        self.rotation_pending = True

    def load(self, start, count):
        if self.unreadable:
            return LOG_UNREADABLE
        if self.rotation_pending:
            self.rotation_pending = False
            return LOG_ROTATED
        size = os.path.getsize(self.path)
        if start > size:  # the file is shorter than what was read: a new file
            return LOG_ROTATED
        with open(self.path, "rb") as f:
            f.seek(start)
            return f.read(OVERSIZE_ANSWER if self.oversize else max(0, count))


class AdminService:
    """Service methods of the administration dialogs; each runs under the emulator's lock."""

    ADMIN_LEVELS = {
        "get_config": 2,
        "set_config": 2,
        "load_applog": 0,
        "load_plclog": 0,
        "plcserverrunning": 2,
        "plcslaverunning": 2,
        "mqttrunning": 2,
    }

    def init_admin(self, args):
        self.config = dict(DEFAULT_CONFIG)
        case = getattr(args, "config_case", None)
        if case:
            self.config.update(CONFIG_CASES[case])
        self.config["plcworkdir"] = self.state_dir + "/program"
        self.config_refusal = None  # None: set_config saves; False: answers false; text: a fault
        self.old_names = False
        self.mqtt_support = True
        self.plcserver_running = False
        self.mqtt_running = False
        log_dir = os.path.join(self.state_dir, "log")
        os.makedirs(log_dir, exist_ok=True)
        self.logs = {which: LogFile(os.path.join(log_dir, name)) for which, name in LOG_FILES.items()}
        if getattr(args, "demo", False):
            threading.Thread(target=self._demo_logging, daemon=True).start()

    def _demo_logging(self):
        n = 0
        while True:
            n += 1
            stamp = time.strftime("%Y-%m-%d %H:%M:%S")
            with self.lock:
                self.logs["daemon"].append(("%s [INFO] kelmond: cycle %d, PLC program running\n" % (stamp, n)).encode())
                self.logs["app"].append(("%s counter=%d\n" % (stamp, n)).encode())
            time.sleep(2)

    def get_config(self):
        return dict(self.config)

    def set_config(self, config, confirmed):
        if self.config_refusal is False:
            return False
        if self.config_refusal:
            raise Exception(self.config_refusal)
        self.config = dict(config)
        return True

    def load_applog(self, start, count):
        return xmlrpc.client.Binary(self.logs["app"].load(start, count))

    def load_plclog(self, start, count):
        return xmlrpc.client.Binary(self.logs["daemon"].load(start, count))

    def plcserverrunning(self):
        if self.old_names:
            raise not_supported("plcserverrunning")
        return self.plcserver_running

    def plcslaverunning(self):
        if not self.old_names:
            raise not_supported("plcslaverunning")
        return self.plcserver_running

    def mqttrunning(self):
        if not self.mqtt_support:
            raise not_supported("mqttrunning")
        return self.mqtt_running


class AdminControl:
    """Steering of the administration methods, on the emulator's control path."""

    def set_config_values(self, values):
        """Replaces the whole configuration dictionary."""
        with self.k.lock:
            self.k.config = dict(values)
        return True

    def config(self):
        with self.k.lock:
            return dict(self.k.config)

    def use_config_case(self, name):
        """Puts one of CONFIG_CASES over the default configuration ("out_of_range", "both_names")."""
        with self.k.lock:
            self.k.config = dict(DEFAULT_CONFIG, plcworkdir=self.k.state_dir + "/program")
            self.k.config.update(CONFIG_CASES[name])
        return True

    def refuse_config(self, how):
        """"": set_config saves; "false": it answers false; any other text: a fault with that text."""
        with self.k.lock:
            self.k.config_refusal = None if how == "" else (False if how == "false" else how)
        return True

    def set_old_names(self, on):
        """Plays a service that names the process-image server "plcslave": its configuration keys
        and its status method use the old names."""
        with self.k.lock:
            self.k.old_names = bool(on)
            for new, old in OLD_NAMES:
                src, dst = (new, old) if on else (old, new)
                if src in self.k.config:
                    self.k.config[dst] = self.k.config.pop(src)
        return True

    def set_mqtt_support(self, on):
        """Plays a service without MQTT: no MQTT keys in its configuration, no "mqttrunning"."""
        with self.k.lock:
            self.k.mqtt_support = bool(on)
            if not on:
                for key in [k for k in self.k.config if k.startswith("mqtt")]:
                    del self.k.config[key]
        return True

    def set_running(self, plcserver, mqtt):
        with self.k.lock:
            self.k.plcserver_running = bool(plcserver)
            self.k.mqtt_running = bool(mqtt)
        return True

    def append_log(self, which, data):
        """Appends bytes (binary) or text to the log "app" or "daemon". Bytes 0x16 and 0x19 in
        a log are log text like any other: a log ending in one of them, or holding one at the
        position a client reads from, tests how the client tells them from the service's
        one-byte signals."""
        if isinstance(data, xmlrpc.client.Binary):
            raw = data.data
        elif isinstance(data, (bytes, bytearray)):
            raw = bytes(data)
        else:
            raw = data.encode()
        with self.k.lock:
            self.k.logs[which].append(raw)
        return True

    def fill_log(self, which, size):
        """Appends `size` bytes of numbered lines to a log."""
        line_no = 0
        chunks = []
        total = 0
        while total < size:
            line = b"line %08d of a long log\n" % line_no
            chunks.append(line)
            total += len(line)
            line_no += 1
        with self.k.lock:
            self.k.logs[which].append(b"".join(chunks)[:size])
        return True

    def rotate_log(self, which):
        """Starts a new log file; the next read is answered with 0x19."""
        with self.k.lock:
            self.k.logs[which].rotate()
        return True

    def set_log_unreadable(self, which, on):
        with self.k.lock:
            self.k.logs[which].unreadable = bool(on)
        return True

    def set_log_oversize(self, which, on):
        """Answers up to 16 MiB per read, whatever the request asked for."""
        with self.k.lock:
            self.k.logs[which].oversize = bool(on)
        return True

    def log_path(self, which):
        return self.k.logs[which].path
